#pragma once

#include "nurvo/fusion/ConnectivityEnhancedLinearOctree.h"
#include "nurvo/fusion/MeshIO.h"

#include <Eigen/Core>

#include <cstdint>
#include <string>

// Mesh extraction of one loaded part, in world coordinates (origin + scale * unit-cube
// position). Methods: 0 primal contouring, 1 dual contouring, 2 adaptive marching tetrahedra,
// 10 the outer faces of the octree, 11 all its cell faces; std::runtime_error
// "Bad mesh extraction enum provided." for any other. Dual contouring overwrites the dual
// vertex (p) of the set-A voxels. R is AdaptiveVoxelData<VoxelData> or <VoxelDataTGV>.
template <typename R>
MeshIO::Mesh extractMesh(ConnectivityEnhancedLinearOctree<R>& octree, const Eigen::Vector3f& origin,
                         std::uint8_t method, float scale);

// extractMesh, then MeshIO::Mesh::storeToPly to `path`.
template <typename R>
void extractMeshToPly(ConnectivityEnhancedLinearOctree<R>& octree, const std::string& path,
                      const Eigen::Vector3f& origin, std::uint8_t method, float scale);

namespace AdaptiveMarchingTetrahedra {
// The dual cubes of the set-A voxels' corners cut into tetrahedra.
template <typename R>
MeshIO::Mesh ExtractTriangleMesh(const ConnectivityEnhancedLinearOctree<R>& octree, float scale,
                                 const Eigen::Vector3f& origin);
}  // namespace AdaptiveMarchingTetrahedra

namespace AdaptiveVisualizeOctree {
// The cell faces of sets A and B as two triangles each: with outerFacesOnly a set-A voxel draws
// only faces without a neighbour; hideOuterFaces drops those faces.
template <typename R>
MeshIO::Mesh ExtractTriangleMesh(const ConnectivityEnhancedLinearOctree<R>& octree, float scale,
                                 const Eigen::Vector3f& origin, bool outerFacesOnly, bool hideOuterFaces);
}  // namespace AdaptiveVisualizeOctree
