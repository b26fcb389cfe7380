#pragma once

#include "nurvo/fusion/ConnectivityEnhancedLinearOctree.h"
#include "nurvo/fusion/StaticVector.h"

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <utility>

// Read-only neighbourhood queries on a loaded part for the surface extraction. R is
// AdaptiveVoxelData<VoxelData> or AdaptiveVoxelData<VoxelDataTGV>; points are unit-cube
// positions. The slot-group queries throw std::runtime_error
// "mesh extraction closestToCoordinate logic error." on a group without a voxel.
template <typename R>
struct VoxelNeighbourhood {
  using Octree = ConnectivityEnhancedLinearOctree<R>;
  using Slots = std::uint32_t[4];

  // The voxel of a face slot group whose centre is nearest P; ties keep the earlier slot.
  static unsigned closestToCoordinate(const Octree& octree, const Slots& slots, const Eigen::Vector3f& p);
  // The nearest and the second nearest distinct voxels of a slot group.
  static std::pair<unsigned, unsigned> twoClosestToCoordinate(const Octree& octree, const Slots& slots,
                                                              const Eigen::Vector3f& p);
  // Voxel i, the voxels across the edge's faces fA and fB, the diagonal voxel (missing ones left
  // out); empty when a finer voxel touches the edge.
  static StaticVector<unsigned, 4> cellsAroundEdge(const Octree& octree, unsigned i, unsigned edge);
  // The voxels meeting at corner c of voxel i: face neighbours, edge and corner neighbours, i last.
  static StaticVector<unsigned, 8> cellsAroundCorner(const Octree& octree, unsigned i, unsigned corner);
  // Fills slots 3..6 of a corner whose three face slots 0..2 all hold neighbours.
  static void handleVolumetricCorner(const Octree& octree, unsigned i, unsigned corner, std::uint32_t (&slots)[8]);
  // Inverse-distance mean of the values around corner c of voxel i; NaN without voxels or when
  // a voxel centre lies on the corner.
  static float cornerValue(const Octree& octree, unsigned i, unsigned corner);
  // cornerValue of the eight corners of voxel i, in corner order.
  static std::array<float, 8> cornerValues(const Octree& octree, unsigned i);

  // True when voxel v is in one of w's slot groups (each scanned to its first empty slot).
  static bool touches(const Octree& octree, unsigned v, unsigned w);
  // True when voxel v is one of the four slots of w's face f.
  static bool liesOnFace(const Octree& octree, unsigned v, unsigned w, unsigned face);
  // The first face of voxel i with a set-A voxel in its slots, -1 without.
  static int firstSetAFace(const Octree& octree, unsigned i);
  // Unit-cube position of corner c of voxel i.
  static Eigen::Vector3f cornerPosition(const Octree& octree, unsigned i, unsigned corner);
  // cellsAroundCorner and handleVolumetricCorner with the corner's position P already known.
  static StaticVector<unsigned, 8> cellsAroundCornerAt(const Octree& octree, unsigned i, unsigned corner,
                                                       const Eigen::Vector3f& p);
  static void handleVolumetricCornerAt(const Octree& octree, unsigned i, unsigned corner, const Eigen::Vector3f& p,
                                       std::uint32_t (&slots)[8]);
};
