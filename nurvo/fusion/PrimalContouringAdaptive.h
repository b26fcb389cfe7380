#pragma once

#include "nurvo/fusion/ConnectivityEnhancedLinearOctree.h"
#include "nurvo/fusion/MeshIO.h"
#include "nurvo/fusion/StaticVector.h"

#include <Eigen/Core>
#include <tbb/concurrent_hash_map.h>

#include <atomic>
#include <cstdint>

// Primal contouring of one loaded part: a vertex per corner cell (the voxels around a grid point,
// joined by the edges of a cube of voxel centres) with a sign change, at the mean of its
// crossings; the cells around each crossing voxel pair form a polygon, sorted around the pair
// and triangulated. R is AdaptiveVoxelData<VoxelData> or AdaptiveVoxelData<VoxelDataTGV>.
namespace PrimalContouringAdaptive {

// The mesh in world coordinates (origin + scale * unit-cube position). Vertices that no triangle
// uses (cells whose crossings all belong to neighbouring parts) stay in the mesh.
// std::runtime_error "Cannot compute set A morton code: No nodes in set A!" without set A.
template <typename R>
MeshIO::Mesh ExtractTriangleMesh(const ConnectivityEnhancedLinearOctree<R>& octree, float scale,
                                 const Eigen::Vector3f& origin);

namespace Impl {

// A crossing voxel pair, the smaller index first.
struct Edge {
  std::uint32_t lo;
  std::uint32_t hi;
};

// One corner cell around a crossing edge: the cell's grid point in the plane across the edge
// and the cell's vertex.
struct PolygonEntry {
  Eigen::Vector2f position;
  std::int32_t vertex;
};
using Polygon = StaticVector<PolygonEntry, 8>;

struct EdgeHashCompare {
  static std::size_t hash(const Edge& e) { return (std::uint64_t(e.hi) << 32) | e.lo; }
  static bool equal(const Edge& a, const Edge& b) { return a.lo == b.lo && a.hi == b.hi; }
};
struct IdHashCompare {
  static std::size_t hash(std::int32_t id) { return static_cast<std::uint32_t>(id); }
  static bool equal(std::int32_t a, std::int32_t b) { return a == b; }
};

class ContouringEdges {
 public:
  using EdgeMap = tbb::concurrent_hash_map<Edge, Polygon, EdgeHashCompare>;
  using VertexMap = tbb::concurrent_hash_map<std::int32_t, Eigen::Vector3f, IdHashCompare>;

  // Forms the corner cell of corner k of voxel v when v handles it (five or more voxels around
  // it, v the greatest by level and key) and registers its polygon entries.
  template <typename R>
  void processCorner(const ConnectivityEnhancedLinearOctree<R>& octree, unsigned v, unsigned k);
  template <typename R>
  void collectCellCrossings(const ConnectivityEnhancedLinearOctree<R>& octree, const std::array<unsigned, 8>& octants,
                            const Eigen::Vector3f& corner);
  template <typename R>
  void insertCell(const ConnectivityEnhancedLinearOctree<R>& octree, const Eigen::Vector3f& vertex,
                  const Eigen::Vector3f& corner, const StaticVector<Edge, 12>& crossings);
  // Triangulates every polygon and returns the mesh in world coordinates.
  MeshIO::Mesh extractTriangles(float scale, const Eigen::Vector3f& origin);
  // Appends the triangles of one polygon to `out`; fans of five to eight entries get a centre vertex.
  void triangulateEdgePolygon(const Polygon& polygon, std::vector<std::array<std::int32_t, 3>>& out);

  EdgeMap edgePolygons;
  std::atomic<std::int32_t> nextVertexId{0};
  VertexMap vertexPositions;
};

}  // namespace Impl
}  // namespace PrimalContouringAdaptive
