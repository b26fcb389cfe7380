#pragma once

#include "nurvo/fusion/NodeFile.h"
#include "nurvo/fusion/VoxelSerializer.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The output sink of a node merge: holds back one node and writes it once the next node shows
// that the predicate (pending, next) holds. The merge's predicate keeps a node unless the next
// one is its descendant, so sorted input leaves only the finest nodes.
template <typename OutRecord>
class LeafWriter {
 public:
  using Predicate = std::function<bool(const MortonCode& pending, const MortonCode& next)>;

  LeafWriter(NodeFileWriter<OutRecord>& out, Predicate keep) : mOut(out), mKeep(std::move(keep)) {}

  void put(const MortonCode& key, const ScaleData& value) {
    if (mHasPending && mKeep(mPending.key, key)) mOut.put(mPending);
    mPending = OutRecord(key, value);
    mHasPending = true;
  }
  void flush() {
    if (mHasPending) mOut.put(mPending);
    mHasPending = false;
  }

 private:
  NodeFileWriter<OutRecord>& mOut;
  Predicate mKeep;
  OutRecord mPending;
  bool mHasPending = false;
};

// Merges node files of full records, each in key order, into outfile in one pass: equal keys
// fold their values (count-weighted mean scale, summed count), a node followed by a descendant
// is dropped. Prints "files: ", the inputs and "k-way merging of partial octrees (outfile)".
// callback runs before the second record and then before every 1000th further one.
// Throws std::runtime_error "While merging, failed to open file nr. i/n (path)" before writing
// when an input cannot be opened. The output is checked and closed before the inputs are
// deleted: on a failed write (nurvo::IOError "Could not write merged octree to file"), a corrupt
// input or an exception of the callback, the inputs stay and the partial output is removed.
template <typename OutRecord>
void merge(const std::vector<std::string>& files, const std::string& outfile, const std::function<void()>& callback);

// merge for any number of files, in rounds of at most groupSize inputs: round r writes
// outfile_r_g per group g; the last file is renamed to outfile. No files: nothing is written.
// With compact output only the last merge writes compact records.
template <typename OutRecord>
void mergeNodeFiles(const std::vector<std::string>& files, const std::string& outfile,
                    const std::function<void()>& callback, std::size_t groupSize = 400);

extern template void merge<FullNodeRecord>(const std::vector<std::string>&, const std::string&,
                                           const std::function<void()>&);
extern template void merge<CompactNodeRecord>(const std::vector<std::string>&, const std::string&,
                                              const std::function<void()>&);
extern template void mergeNodeFiles<FullNodeRecord>(const std::vector<std::string>&, const std::string&,
                                                    const std::function<void()>&, std::size_t);
extern template void mergeNodeFiles<CompactNodeRecord>(const std::vector<std::string>&, const std::string&,
                                                       const std::function<void()>&, std::size_t);
