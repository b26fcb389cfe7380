#include "nurvo/fusion/NodeFile.h"

#include "nurvo/IOError.h"

namespace {

constexpr std::size_t kReadRecords = 1 << 15;

}  // namespace

template <typename Record>
NodeFileReader<Record>::NodeFileReader(const std::string& path)
    : mPath(path), mBuffer(new unsigned char[kReadRecords * Record::recordSize]) {
  mIn.open(path, std::ios::binary);
}

template <typename Record>
bool NodeFileReader<Record>::refill() {
  if (!mIn.is_open() || !mIn.good()) return false;
  mIn.read(reinterpret_cast<char*>(mBuffer.get()), std::streamsize(kReadRecords * Record::recordSize));
  // A partial record at the end of the file is dropped.
  mEnd = std::size_t(mIn.gcount()) / Record::recordSize * Record::recordSize;
  mAt = 0;
  return mEnd > 0;
}

template <typename Record>
bool NodeFileReader<Record>::next(Record& record) {
  if (mAt == mEnd && !refill()) return false;
  record.decode(mBuffer.get() + mAt);
  mAt += Record::recordSize;
  const MortonCode& key = record.key;
  if (key.level > MortonCode::maxLevel || key.cut(key.level) != key)
    throw nurvo::IOError("Corrupt node file " + mPath + ": record " + std::to_string(mIndex) +
                         (key.level > MortonCode::maxLevel ? " has level " + std::to_string(key.level)
                                                           : std::string(" has key bits below its level")));
  ++mIndex;
  return true;
}

template <typename Record>
NodeFileWriter<Record>::NodeFileWriter(const std::string& path)
    : mBuffer(new unsigned char[kRecords * Record::recordSize]) {
  mOut.open(path, std::ios::binary | std::ios::trunc);
}

template <typename Record>
void NodeFileWriter<Record>::drain() {
  if (mAt > 0 && mOut.is_open()) mOut.write(reinterpret_cast<const char*>(mBuffer.get()), std::streamsize(mAt));
  mAt = 0;
}

template <typename Record>
bool NodeFileWriter<Record>::finish() {
  if (!mOut.is_open()) return false;
  drain();
  mOut.flush();
  const bool ok = mOut.good();
  mOut.close();
  return ok && !mOut.fail();
}

template class NodeFileReader<FullNodeRecord>;
template class NodeFileReader<CompactNodeRecord>;
template class NodeFileWriter<FullNodeRecord>;
template class NodeFileWriter<CompactNodeRecord>;
