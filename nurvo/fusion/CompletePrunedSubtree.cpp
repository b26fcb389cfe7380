#include "nurvo/fusion/CompletePrunedSubtree.h"

#include <algorithm>

namespace {

using Voxel = AdaptiveVoxelData<VoxelDataTGV>;

void append(std::vector<Voxel>& out, const MortonCode& code, float scale) {
  Voxel v{};
  v.key = code;
  std::fill(&v.neighbors[0][0], &v.neighbors[0][0] + 24, VoxelCell::emptySlot);
  v.scale = scale;
  out.push_back(v);
}

}  // namespace

const PrunedCell* completePrunedSubtree(const PrunedCell* first, const PrunedCell* last, std::vector<Voxel>& out,
                                        const MortonCode& root, std::uint8_t minLevel) {
  bool split = false;
  if (first == last) {
    if (root.level >= minLevel) {
      append(out, root, 0.0f);
      return first;
    }
    split = true;
  } else if (first->code == root) {
    append(out, root, first->scale);
    return first + 1;
  } else if (root.level < minLevel || root.isAncestorOf(first->code)) {
    split = true;
  }
  if (!split) {
    append(out, root, 0.0f);
    return first;
  }
  for (std::uint8_t c = 0; c < 8; ++c) first = completePrunedSubtree(first, last, out, root.child(c), minLevel);
  return first;
}
