#pragma once

#include <vector>

// Output of the k-way node merge: holds back one node and appends it once the next node shows
// that the predicate (pending, next) holds, e.g. that the pending node is not an ancestor.
template <typename Node, typename Predicate>
class LeafCollector {
 public:
  LeafCollector(std::vector<Node>& output, Predicate keep) : mOutput(output), mKeep(keep) {}

  void add(const Node& node) {
    if (mHasPending && mKeep(mPending, node)) mOutput.push_back(mPending);
    mPending = node;
    mHasPending = true;
  }
  void flush() {
    if (mHasPending) mOutput.push_back(mPending);
    mHasPending = false;
  }

 private:
  std::vector<Node>& mOutput;
  Predicate mKeep;
  Node mPending{};
  bool mHasPending = false;
};
