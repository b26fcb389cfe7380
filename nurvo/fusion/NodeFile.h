#pragma once

#include "nurvo/fusion/VoxelSerializer.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

// Sequential access to a node file: records back to back, no header; the record form follows
// from the file's kind. A missing file reads as empty and a partial last record is dropped.
template <typename Record>
class NodeFileReader {
 public:
  explicit NodeFileReader(const std::string& path);

  // True when the file was opened (a missing file is an empty one to next()).
  bool isOpen() const { return mIn.is_open(); }
  // The next whole record, or false at the end. Throws nurvo::IOError naming the path and the
  // record index for a record whose level passes 32 or whose key has bits below its level.
  bool next(Record& record);
  // Index of the record that next() returns next.
  std::uint64_t index() const { return mIndex; }
  const std::string& path() const { return mPath; }
  void close() { mIn.close(); }

 private:
  std::string mPath;
  std::unique_ptr<char[]> mBuffer;
  std::ifstream mIn;
  std::uint64_t mIndex = 0;
};

// Writes a node file, truncating an existing one. Failures show in good() and finish().
template <typename Record>
class NodeFileWriter {
 public:
  explicit NodeFileWriter(const std::string& path);

  void put(const Record& record) { record.write(mOut); }
  bool good() const { return mOut.good(); }
  // Flushes and closes; false when any write (or the creation of the file) failed.
  bool finish();

 private:
  std::unique_ptr<char[]> mBuffer;
  std::ofstream mOut;
};

extern template class NodeFileReader<FullNodeRecord>;
extern template class NodeFileReader<CompactNodeRecord>;
extern template class NodeFileWriter<FullNodeRecord>;
extern template class NodeFileWriter<CompactNodeRecord>;
