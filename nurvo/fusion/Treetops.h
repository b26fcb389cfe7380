#pragma once

#include "nurvo/fusion/MortonCode.h"
#include "nurvo/fusion/NodeFile.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace octree_treetop {

// One treetop: a subtree of the balanced octree whose nodes are the records
// [firstNode, endNode) of the balanced node file.
struct NodeInfo {
  MortonCode key;                              // root cell of the subtree
  std::vector<std::uint64_t> levelCellCounts;  // [k]: cells when cut at maxLevel - k
  std::vector<std::uint64_t> levelNodeCounts;  // [k]: nodes of level <= maxLevel - k
  std::uint64_t firstNode = 0;
  std::uint64_t endNode = 0;
  std::uint8_t maxLevel = 0;
  std::uint8_t startLevel = 0;

  std::uint64_t nodeCount() const { return levelCellCounts.empty() ? 0 : levelCellCounts.front(); }
};

}  // namespace octree_treetop

// Cuts a complete linear octree (compact records in key order) into the largest subtrees of at
// most budget nodes, in one pass; callback runs once per node and may throw to stop. Returns
// the treetops in key order, each with its node count as the only entry of both count lists.
std::vector<octree_treetop::NodeInfo> identifyTreetops(NodeFileReader<CompactNodeRecord>& reader,
                                                       std::uint64_t budget, const std::function<void()>& callback);
