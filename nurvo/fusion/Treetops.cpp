#include "nurvo/fusion/Treetops.h"

#include <algorithm>
#include <map>

using octree_treetop::NodeInfo;

namespace {

constexpr std::uint64_t kUnset = ~std::uint64_t(0);

struct TreetopPass {
  std::uint64_t budget;
  std::vector<std::vector<NodeInfo>> stack;
  std::uint64_t index = 0;
  std::map<MortonCode, NodeInfo> result;

  void keepFitting(const std::vector<NodeInfo>& children) {
    for (const NodeInfo& c : children)
      if (c.nodeCount() <= budget) result.emplace(c.key, c);
  }

  void closeDeepest() {
    std::vector<NodeInfo> children = std::move(stack.back());
    stack.pop_back();
    if (children.back().endNode == kUnset) children.back().endNode = index;
    std::uint64_t sum = 0;
    std::uint8_t maxLevel = 0;
    for (const NodeInfo& c : children) {
      sum += c.nodeCount();
      maxLevel = std::max(maxLevel, c.maxLevel);
    }
    if (stack.empty()) {
      keepFitting(children);
      return;
    }
    NodeInfo parent;
    parent.key = children.front().key.parent();
    parent.levelCellCounts = {sum};
    parent.levelNodeCounts = {sum};
    parent.firstNode = children.front().firstNode;
    parent.endNode = children.back().endNode;
    parent.maxLevel = maxLevel;
    stack.back().push_back(std::move(parent));
    if (sum > budget) keepFitting(children);
  }
};

}  // namespace

std::vector<NodeInfo> identifyTreetops(NodeFileReader<CompactNodeRecord>& reader, std::uint64_t budget,
                                       const std::function<void()>& callback) {
  TreetopPass pass{budget, {}, 0, {}};
  CompactNodeRecord record;
  while (reader.next(record)) {
    callback();
    const std::size_t level = record.key.level;
    // Full sibling groups are done; so is every group deeper than the record (the latter only
    // happens for an incomplete octree).
    while (!pass.stack.empty() && (pass.stack.back().size() == 8 || pass.stack.size() > level + 1))
      pass.closeDeepest();
    if (!pass.stack.empty() && !pass.stack.back().empty()) pass.stack.back().back().endNode = pass.index;
    while (pass.stack.size() < level + 1) pass.stack.emplace_back();
    NodeInfo leaf;
    leaf.key = record.key;
    leaf.levelCellCounts = {1};
    leaf.levelNodeCounts = {1};
    leaf.firstNode = pass.index;
    leaf.endNode = kUnset;
    leaf.maxLevel = record.key.level;
    pass.stack.back().push_back(std::move(leaf));
    ++pass.index;
  }
  while (!pass.stack.empty()) {
    if (pass.stack.back().empty()) {
      pass.stack.pop_back();
      continue;
    }
    pass.closeDeepest();
  }
  std::vector<NodeInfo> treetops;
  treetops.reserve(pass.result.size());
  for (auto& entry : pass.result) treetops.push_back(std::move(entry.second));
  return treetops;
}
