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
  NodeFileReader(const NodeFileReader&) = delete;
  NodeFileReader& operator=(const NodeFileReader&) = delete;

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
  bool refill();

  std::string mPath;
  std::unique_ptr<unsigned char[]> mBuffer;  // whole records read ahead
  std::size_t mAt = 0;
  std::size_t mEnd = 0;
  std::ifstream mIn;
  std::uint64_t mIndex = 0;
};

// Writes a node file, truncating an existing one. Failures show in good() and finish().
template <typename Record>
class NodeFileWriter {
 public:
  explicit NodeFileWriter(const std::string& path);
  NodeFileWriter(const NodeFileWriter&) = delete;
  NodeFileWriter& operator=(const NodeFileWriter&) = delete;

  void put(const Record& record) {
    if (mAt == kRecords * Record::recordSize) drain();
    record.encode(mBuffer.get() + mAt);
    mAt += Record::recordSize;
  }
  // Flushes and closes; false when any write (or the creation of the file) failed.
  bool finish();

 private:
  static constexpr std::size_t kRecords = 1 << 15;
  void drain();

  std::unique_ptr<unsigned char[]> mBuffer;
  std::size_t mAt = 0;
  std::ofstream mOut;
};

extern template class NodeFileReader<FullNodeRecord>;
extern template class NodeFileReader<CompactNodeRecord>;
extern template class NodeFileWriter<FullNodeRecord>;
extern template class NodeFileWriter<CompactNodeRecord>;
