#include "nurvo/fusion/NodeFile.h"

#include "nurvo/IOError.h"

namespace {

constexpr std::size_t kStreamBuffer = 1 << 20;

}  // namespace

template <typename Record>
NodeFileReader<Record>::NodeFileReader(const std::string& path)
    : mPath(path), mBuffer(new char[kStreamBuffer]) {
  mIn.rdbuf()->pubsetbuf(mBuffer.get(), kStreamBuffer);
  mIn.open(path, std::ios::binary);
}

template <typename Record>
bool NodeFileReader<Record>::next(Record& record) {
  if (!mIn.is_open() || !record.read(mIn)) return false;
  const MortonCode& key = record.key;
  if (key.level > MortonCode::maxLevel || key.cut(key.level) != key)
    throw nurvo::IOError("Corrupt node file " + mPath + ": record " + std::to_string(mIndex) +
                         (key.level > MortonCode::maxLevel ? " has level " + std::to_string(key.level)
                                                           : std::string(" has key bits below its level")));
  ++mIndex;
  return true;
}

template <typename Record>
NodeFileWriter<Record>::NodeFileWriter(const std::string& path) : mBuffer(new char[kStreamBuffer]) {
  mOut.rdbuf()->pubsetbuf(mBuffer.get(), kStreamBuffer);
  mOut.open(path, std::ios::binary | std::ios::trunc);
}

template <typename Record>
bool NodeFileWriter<Record>::finish() {
  if (!mOut.is_open()) return false;
  mOut.flush();
  const bool ok = mOut.good();
  mOut.close();
  return ok && !mOut.fail();
}

template class NodeFileReader<FullNodeRecord>;
template class NodeFileReader<CompactNodeRecord>;
template class NodeFileWriter<FullNodeRecord>;
template class NodeFileWriter<CompactNodeRecord>;
