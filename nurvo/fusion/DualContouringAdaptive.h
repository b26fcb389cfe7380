#pragma once

#include "nurvo/fusion/ConnectivityEnhancedLinearOctree.h"
#include "nurvo/fusion/DualCube.h"
#include "nurvo/fusion/MeshIO.h"
#include "nurvo/fusion/StaticVector.h"

#include <Eigen/Core>

#include <array>
#include <vector>

// Dual contouring of one loaded part: a dual vertex per set-A voxel at the mean zero crossing of
// its primal polygon (the cell surface, refined where finer voxels touch it), one or two
// triangles per cell edge with a sign change, ending on the part's faces where set B begins.
// R is AdaptiveVoxelData<VoxelData> or AdaptiveVoxelData<VoxelDataTGV>.
namespace DualContouringAdaptive {

template <typename R>
using Octree = ConnectivityEnhancedLinearOctree<R>;

// The mesh of the part in world coordinates (origin + scale * unit-cube position). Overwrites the
// dual vertex (the storage of p) of every set-A voxel with a zero crossing.
template <typename R>
MeshIO::Mesh ExtractTriangleMesh(Octree<R>& octree, float scale, const Eigen::Vector3f& origin);

namespace Impl {

// A vertex of the primal polygon of a voxel, in the voxel's local coordinates.
struct PrimalVertex {
  std::array<bool, 50> adjacent{};
  float value = -1.0f;
  Eigen::Vector3f position{-1.0f, -1.0f, -1.0f};
};
using PrimalVertices = StaticVector<PrimalVertex, 50>;

// The triangles of voxel i; sets the dual vertex of a set-A voxel with a zero crossing.
template <typename R>
std::vector<DualTriangle> triangulateCell(Octree<R>& octree, unsigned i);
// Extends the eight corner vertices by edge midpoints, quarter points and face centres where
// finer voxels touch the cell; true per cube edge that was left whole.
template <typename R>
std::array<bool, 12> buildPrimalVertices(const Octree<R>& octree, unsigned i, PrimalVertices& vertices);
// The triangles of cube edge e of voxel i when i handles it and its values change sign.
template <typename R>
StaticVector<DualTriangle, 2> processEdge(const Octree<R>& octree, unsigned i, unsigned e);
template <typename R>
std::vector<DualTriangle> triangulateSetBCell(const Octree<R>& octree, unsigned i);

}  // namespace Impl
}  // namespace DualContouringAdaptive
