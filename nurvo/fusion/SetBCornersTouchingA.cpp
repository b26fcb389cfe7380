#include "nurvo/fusion/SetBCornersTouchingA.h"

#include "nurvo/fusion/CubeTables.h"
#include "nurvo/fusion/VoxelData.h"
#include "nurvo/fusion/VoxelDataTGV.h"

#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void logicError(int n) {
  throw std::runtime_error("voxel B corners to A find logic error " + std::to_string(n));
}

}  // namespace

template <typename R>
StaticVector<unsigned char, 8> setBCornersTouchingA(const ConnectivityEnhancedLinearOctree<R>& octree,
                                                    std::uint64_t i, const MortonCode& setAKey) {
  const R& voxel = octree.voxels[i];
  const MortonCode& K = voxel.key;
  const MortonCode& A = setAKey;
  // K contains A moved by the offset opposite to corner or edge e.
  auto kHoldsA = [&](int kind, int e) { return K.containsNeighbour(kind, oppositeNeighbour[kind][e], A); };
  StaticVector<unsigned char, 8> corners;

  int touching = -1;
  for (int f = 0; f < 6 && touching < 0; ++f)
    for (std::uint32_t slot : voxel.neighbors[f])
      if (slot < octree.setASize) {
        touching = f;
        break;
      }

  if (touching >= 0) {
    if (K.level >= A.level) {
      for (std::uint8_t c : faceCorners[touching]) corners.push_back(c);
      return corners;
    }
    for (std::uint8_t c : faceCorners[touching])
      if (kHoldsA(0, c)) {
        corners.push_back(c);
        return corners;
      }
    logicError(1);
  }

  if (K.level >= A.level) {
    for (int e = 0; e < 12; ++e)
      if (A.containsNeighbour(1, e, K)) {
        corners.push_back(edgeCorners[e][0]);
        corners.push_back(edgeCorners[e][1]);
        return corners;
      }
    for (int c = 0; c < 8; ++c)
      if (A.containsNeighbour(0, c, K)) {
        corners.push_back(static_cast<unsigned char>(c));
        return corners;
      }
    logicError(3);
  }
  for (int e = 0; e < 12; ++e)
    if (kHoldsA(1, e)) {
      for (std::uint8_t c : edgeCorners[e])
        if (kHoldsA(0, c)) corners.push_back(c);
      if (corners.empty()) logicError(2);
      return corners;
    }
  for (int c = 0; c < 8; ++c)
    if (kHoldsA(0, c)) {
      corners.push_back(static_cast<unsigned char>(c));
      return corners;
    }
  logicError(3);
}

template StaticVector<unsigned char, 8> setBCornersTouchingA(
    const ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<VoxelData>>&, std::uint64_t, const MortonCode&);
template StaticVector<unsigned char, 8> setBCornersTouchingA(
    const ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<VoxelDataTGV>>&, std::uint64_t, const MortonCode&);
