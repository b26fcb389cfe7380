#pragma once

#include "nurvo/fusion/ConnectivityEnhancedLinearOctree.h"
#include "nurvo/fusion/StaticVector.h"

#include <Eigen/Core>

#include <array>
#include <cstdint>

using PositionTriangle = std::array<Eigen::Vector3f, 3>;
// A dual-contouring triangle: voxel indices (their dual vertices) or, as the third or as the
// second and third entry, face codes 0xFFFFFFFA + face of the first entry's cell.
using DualTriangle = std::array<unsigned, 3>;

inline constexpr unsigned firstFaceCode = 0xFFFFFFFAu;
inline constexpr unsigned faceCode(unsigned face) { return firstFaceCode + face; }
inline constexpr bool isFaceCode(unsigned entry) { return entry >= firstFaceCode; }

// Clockwise order around the origin starting at +y, farther points first on a common ray.
bool angularLess(const Eigen::Vector2f& a, const Eigen::Vector2f& b);

// Tetrahedron j of cubeTetrahedra is flagged when its four corners hold four different voxels.
std::array<bool, 6> tetrahedronFlags(const std::array<unsigned, 8>& cube);

// The zero-crossing triangles of one tetrahedron of a dual cube, oriented so that normals point
// towards positive values.
StaticVector<PositionTriangle, 2> triangulateTetrahedron(const std::array<std::uint8_t, 4>& tetrahedron,
                                                         const std::array<Eigen::Vector3f, 8>& centres,
                                                         const std::array<float, 8>& values);

// Positions of dual vertices, face points and edge points in world coordinates
// (origin + scale * unit-cube position). R is AdaptiveVoxelData<VoxelData> or <VoxelDataTGV>.
template <typename R>
struct DualCube {
  using Octree = ConnectivityEnhancedLinearOctree<R>;

  // The voxels around a corner point placed on the eight cube corners by direction.
  static std::array<unsigned, 8> arrangeDualCube(const Octree& octree, const StaticVector<unsigned, 8>& voxels,
                                                 const Eigen::Vector3f& corner);
  static Eigen::Vector3f dualVertexPosition(const Octree& octree, unsigned voxel, const Eigen::Vector3f& origin,
                                            float scale);
  static Eigen::Vector3f dualFacePoint(const Octree& octree, unsigned voxel, const Eigen::Vector3f& origin,
                                       unsigned face, float scale);
  static Eigen::Vector3f dualEdgePoint(const Octree& octree, unsigned voxel, const Eigen::Vector3f& origin,
                                       unsigned face1, unsigned face2, float scale);
  // One triangle of dual vertices, or two for a triangle with face codes.
  static StaticVector<PositionTriangle, 2> dualTrianglePositions(const Octree& octree, const DualTriangle& triangle,
                                                                 const Eigen::Vector3f& origin, float scale);
};
