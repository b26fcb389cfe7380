#include "nurvo/fusion/TouchesTreetop.h"

#include "nurvo/fusion/CubeTables.h"
#include "nurvo/fusion/NeighbourOffsets.h"

namespace {

// K moved by the offset opposite to (entry, kind); outside set when it leaves the grid.
MortonCode oppositeMove(const MortonCode& k, std::uint8_t entry, std::uint8_t kind, bool& outside) {
  const NeighbourOffset& o = neighbourOffsets::offset(kind, oppositeNeighbour[kind][entry]);
  return k.neighbour(o[0] + 1, o[1] + 1, o[2] + 1, outside);
}

}  // namespace

TreetopSides treetopSides(const MortonCode& k, const MortonCode& i, int firstKind) {
  TreetopSides sides;
  for (int kind = firstKind; kind <= 2; ++kind)
    for (std::uint8_t n = 0; n < neighbourOffsets::counts[std::size_t(kind)]; ++n) {
      const std::uint8_t e = neighbourIndices[std::size_t(kind)][n];
      bool faces = false;
      if (i.level < k.level) {
        bool outside = false;
        const MortonCode moved = oppositeMove(k, e, std::uint8_t(kind), outside);
        faces = !outside && i.isAncestorOf(moved);
      } else {
        faces = k.containsNeighbour(kind, e, i);
      }
      if (faces) sides.push_back({e, std::uint8_t(kind)});
    }
  return sides;
}

bool TouchesTreetop::operator()(const MortonCode& x) const {
  for (std::size_t s = 0; s < mSides.size(); ++s) {
    const auto [entry, kind] = mSides[s];
    if (x.level >= mKey.level) {
      if (mKey.containsNeighbour(kind, entry, x)) return true;
      continue;
    }
    bool outside = false;
    const MortonCode n = oppositeMove(mKey, entry, kind, outside);
    if (outside) continue;
    if (x.level == 0 || n.cut(x.level) == x) return true;
  }
  return false;
}
