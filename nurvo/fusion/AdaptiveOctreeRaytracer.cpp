#include "nurvo/fusion/AdaptiveOctreeRaytracer.h"

#include <sstream>
#include <stdexcept>
#include <utility>

namespace Traverser {
namespace {

Node cellOf(const MortonCode& code) {
  Node cell;
  const Eigen::Vector3f c = code.cellCenter();
  for (int a = 0; a < 3; ++a) cell.center[a] = double(c[a]);
  cell.halfSize = double(0.5f / static_cast<float>(std::uint64_t(1) << code.level));
  return cell;
}

[[noreturn]] void refuse(std::size_t i, const MortonCode& code, const char* what) {
  std::ostringstream message;
  message << "octree traverser: node " << i << " (" << code << ") " << what;
  throw std::runtime_error(message.str());
}

}  // namespace

std::vector<Node> buildCells(const KeyView& keys) {
  const std::size_t n = keys.count;
  if (n == 0) throw std::runtime_error("Cannot construct Traverser for empty octree.");
  const MortonCode rootCode = n == 1 ? keys[0] : MortonCode::commonAncestor(keys[0], keys[n - 1]);

  std::vector<Node> cells;
  std::vector<MortonCode> codes;
  struct Pending {
    std::uint32_t cell;
    std::uint8_t lastChild;
  };
  std::vector<Pending> stack;
  // A complete octree of n leaves has (n - 1) / 7 inner cells.
  cells.reserve(n + n / 7 + 1);
  codes.reserve(n + n / 7 + 1);
  cells.push_back(cellOf(rootCode));
  codes.push_back(rootCode);
  stack.push_back({0, 0});

  auto appendChild = [&](std::uint32_t parent, std::uint8_t c) {
    const MortonCode code = codes[parent].child(c);
    const auto index = static_cast<std::uint32_t>(cells.size());
    cells.push_back(cellOf(code));
    codes.push_back(code);
    cells[parent].children[c] = std::int32_t(index);
    stack.push_back({index, 0});
  };

  for (std::size_t i = 0; i < n; ++i) {
    const MortonCode& node = keys[i];
    for (;;) {
      const Pending top = stack.back();
      const MortonCode& topCode = codes[top.cell];
      if (topCode == node) {
        cells[top.cell].setLeaf(std::int32_t(i));
        stack.pop_back();
        bool next = false;
        while (!stack.empty() && !next) {
          Pending& u = stack.back();
          if (u.lastChild < 7) {
            const std::uint8_t c = ++u.lastChild;
            appendChild(u.cell, c);
            next = true;
          } else {
            stack.pop_back();
          }
        }
        if (!next && i != n - 1) throw std::runtime_error("octree traverser nodes filled before end of octree reached");
        break;
      }
      // The walk creates children in order, so a well-formed node lies inside the top cell's
      // first child; anything else is a gap, a repeat or a node out of order.
      if (node.level <= topCode.level || topCode.level >= MortonCode::maxLevel ||
          !(node.cut(std::uint8_t(topCode.level + 1)) == topCode.child(0)))
        refuse(i, node, "breaks the sorted complete octree");
      appendChild(top.cell, 0);
    }
  }
  if (!stack.empty()) refuse(n - 1, keys[n - 1], "ends the octree before its cells are complete");
  return cells;
}

}  // namespace Traverser
