#include "nurvo/fusion/ConnectivityEnhancedLinearOctree.h"

#include "nurvo/fusion/CompactFaceSlots.h"
#include "nurvo/fusion/CubeTables.h"
#include "nurvo/fusion/VoxelData.h"
#include "nurvo/fusion/VoxelDataTGV.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr std::uint32_t emptySlot = VoxelCell::emptySlot;

// Claims an empty slot; slots of one voxel may be written by several threads (a voxel's own
// search and its finer neighbours), so a taken slot is detected rather than overwritten.
void claimSlot(std::uint32_t& slot, std::uint32_t index) {
  std::uint32_t expected = emptySlot;
  if (!__atomic_compare_exchange_n(&slot, &expected, index, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
    throw std::runtime_error("Unable to add neighbor to voxel data!");
}

// Quadrant of a face neighbour's face that a one level finer voxel covers.
unsigned faceQuadrant(const MortonCode& key, unsigned axis) {
  const unsigned d = key.childIndex();
  const unsigned x = d >> 2 & 1u, y = d >> 1 & 1u, z = d & 1u;
  switch (axis) {
    case 2: return 2 * x + y;
    case 1: return 2 * x + z;
    case 0: return 2 * y + z;
    default: throw std::runtime_error("Invalid face axis!");
  }
}

}  // namespace

template <typename R>
void ConnectivityEnhancedLinearOctree<R>::calculateConnectivityParallel() {
  for (R& v : voxels) std::fill(&v.neighbors[0][0], &v.neighbors[0][0] + 24, emptySlot);

  const R* const base = voxels.data();
  const R* const aEnd = base + setASize;
  const R* const bEnd = base + voxels.size();
  auto search = [&](const MortonCode& key) -> std::uint32_t {
    auto byKey = [](const R& r, const MortonCode& k) { return r.key < k; };
    const R* a = std::lower_bound(base, aEnd, key, byKey);
    if (a != aEnd && a->key == key) return static_cast<std::uint32_t>(a - base);
    const R* b = std::lower_bound(aEnd, bEnd, key, byKey);
    if (b != bEnd && b->key == key) return static_cast<std::uint32_t>(b - base);
    return emptySlot;
  };

  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, voxels.size()), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      const MortonCode key = voxels[i].key;
      if (key.level == 0) continue;
      const auto c = key.coordinates();
      const std::uint32_t last = static_cast<std::uint32_t>((std::uint64_t(1) << key.level) - 1);
      for (std::uint8_t f = 0; f < 6; ++f) {
        const NeighbourOffset& o = neighbourOffsets::faces[f];
        bool outside = false;
        std::uint32_t moved[3];
        for (int a = 0; a < 3; ++a) {
          outside |= (o[a] < 0 && c[a] == 0) || (o[a] > 0 && c[a] == last);
          moved[a] = c[a] + static_cast<std::uint32_t>(static_cast<std::int32_t>(o[a]));
        }
        if (outside) continue;
        const MortonCode n = MortonCode::fromCoordinates(moved[0], moved[1], moved[2], key.level);
        std::uint32_t k = search(n);
        // A coarser neighbour: the nearest ancestor of n that exists, unless it would contain i.
        for (int l = key.level - 1; k == emptySlot && l >= 1; --l) {
          const MortonCode up = n.cut(static_cast<std::uint8_t>(l));
          if (up == key.cut(static_cast<std::uint8_t>(l))) break;
          k = search(up);
        }
        if (k == emptySlot) continue;
        claimSlot(voxels[i].neighbors[f][0], k);
        if (voxels[k].key.level < key.level)
          claimSlot(voxels[k].neighbors[f ^ 1][faceQuadrant(key, faceAxis[f])], static_cast<std::uint32_t>(i));
      }
    }
  });

  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, voxels.size()), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      for (auto& face : voxels[i].neighbors) compactFaceSlots(face);
  });
}

template <typename R>
MortonCode ConnectivityEnhancedLinearOctree<R>::setAKey() const {
  if (setASize == 0) throw std::runtime_error("Cannot compute set A morton code: No nodes in set A!");
  if (setASize == 1) return voxels.front().key;
  return MortonCode::commonAncestor(voxels.front().key, voxels[setASize - 1].key);
}

template class ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<VoxelData>>;
template class ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<VoxelDataTGV>>;
