#pragma once

#include "nurvo/fusion/MortonCode.h"
#include "nurvo/fusion/NeighbourOffsets.h"

#include <cstdint>
#include <utility>
#include <vector>

// An octree as a list of (key, value) nodes. Filled unsorted, then sorted (key order), made
// linear (every key once, leaves only) and completed and 2:1 balanced. Equal keys fold their
// values with Combine. Instances: ScaleData with std::plus<ScaleData>, int with std::plus<int>.
template <typename T, typename Combine>
class LinearOctree {
 public:
  using Node = std::pair<MortonCode, T>;

  std::vector<Node> nodes;

  // Sorts by key; from 500 nodes on with the thread pool's parallel sort.
  void sortParallel();
  // Sorted -> linear: equal keys combined, every node followed by a descendant dropped.
  void linearize();
  // Merges the sorted `other` into this sorted octree in place (equal keys combined, nodes
  // followed by a descendant dropped).
  void mergeLinear(const LinearOctree& other);
  // Replaces the nodes by the merge of the sorted parts, leaves only; capacity ends at size.
  void clearAndMergeFromMultiple(const std::vector<LinearOctree>& parts);
  // Completes the sorted octree and enforces the 2:1 rule for `kind` on the calling thread.
  void balance(NeighbourhoodKind kind, bool sort, bool linearize);
  // The same result, with the nodes split into up to `threads` parts balanced in parallel.
  void balanceParallel(NeighbourhoodKind kind, bool sort, bool linearize, std::uint64_t threads);
};
