#include "nurvo/fusion/PrimalContouringAdaptive.h"

#include "nurvo/fusion/CubeTables.h"
#include "nurvo/fusion/DualCube.h"
#include "nurvo/fusion/ExtractionTables.h"
#include "nurvo/fusion/SetBCornersTouchingA.h"
#include "nurvo/fusion/VoxelData.h"
#include "nurvo/fusion/VoxelDataTGV.h"
#include "nurvo/fusion/VoxelNeighbourhood.h"

#include <Eigen/Geometry>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>

namespace PrimalContouringAdaptive {
namespace Impl {

namespace {

Eigen::Vector3f normalisedOrSame(const Eigen::Vector3f& v) {
  const float n = v.norm();
  return n > 0 ? Eigen::Vector3f(v / n) : v;
}

// A unit vector orthogonal to d.
Eigen::Vector3f unitOrthogonal(const Eigen::Vector3f& d) {
  if (std::abs(d.x()) > 1e-5f * std::abs(d.z()) || std::abs(d.y()) > 1e-5f * std::abs(d.z()))
    return Eigen::Vector3f(-d.y(), d.x(), 0) / std::sqrt(d.x() * d.x() + d.y() * d.y());
  return Eigen::Vector3f(0, -d.z(), d.y()) / std::sqrt(d.y() * d.y() + d.z() * d.z());
}

}  // namespace

template <typename R>
void ContouringEdges::processCorner(const ConnectivityEnhancedLinearOctree<R>& octree, unsigned v, unsigned k) {
  const MortonCode& own = octree.voxels[v].key;
  // The face neighbours nearest the corner are always among the cells around it: when one of
  // them handles the corner, the full (costly) neighbourhood is not needed. Seven of a voxel's
  // eight corners leave here in a uniform region.
  const Eigen::Vector3f p = VoxelNeighbourhood<R>::cornerPosition(octree, v, k);
  for (unsigned f : extractionTables::cornerFaces[k]) {
    const auto& group = octree.voxels[v].neighbors[f];
    if (group[0] == VoxelCell::emptySlot) continue;
    const unsigned w = VoxelNeighbourhood<R>::closestToCoordinate(octree, group, p);
    if (w != v && extractionTables::handledBefore(octree.voxels[w].key, own)) return;
  }
  const StaticVector<unsigned, 8> around = VoxelNeighbourhood<R>::cellsAroundCornerAt(octree, v, k, p);
  if (around.size() <= 4) return;
  for (unsigned w : around)
    if (w != v && extractionTables::handledBefore(octree.voxels[w].key, own)) return;
  collectCellCrossings(octree, DualCube<R>::arrangeDualCube(octree, around, p), p);
}

template <typename R>
void ContouringEdges::collectCellCrossings(const ConnectivityEnhancedLinearOctree<R>& octree,
                                           const std::array<unsigned, 8>& o, const Eigen::Vector3f& corner) {
  StaticVector<Edge, 12> crossings;
  StaticVector<Eigen::Vector3f, 12> points;
  for (const auto& e : edgeCorners) {
    const unsigned x = o[e[0]], y = o[e[1]];
    if (x == y) continue;
    const Edge key{std::min(x, y), std::max(x, y)};
    // The arithmetic runs in key order, not index order: a pair on a part boundary has other
    // indices in the neighbouring part, and both parts must place the cell vertex bit for bit
    // alike for the parts to weld.
    const bool keyOrder = octree.voxels[key.lo].key < octree.voxels[key.hi].key;
    const R& lo = octree.voxels[keyOrder ? key.lo : key.hi];
    const R& hi = octree.voxels[keyOrder ? key.hi : key.lo];
    if (std::signbit(lo.value) == std::signbit(hi.value)) continue;
    const float t = (lo.value == 0 && hi.value == 0) ? 0.5f
                                                     : std::abs(lo.value) / (std::abs(lo.value) + std::abs(hi.value));
    const Eigen::Vector3f point = hi.key.cellCenter() * t + lo.key.cellCenter() * (1 - t);
    const bool seen = std::any_of(crossings.begin(), crossings.end(), [&](const Edge& c) { return EdgeHashCompare::equal(c, key); });
    if (seen) continue;
    crossings.push_back(key);
    points.push_back(point);
  }
  if (crossings.empty()) return;
  Eigen::Vector3f sum = Eigen::Vector3f::Zero();
  for (const Eigen::Vector3f& p : points) sum += p;
  insertCell(octree, Eigen::Vector3f(sum / static_cast<float>(points.size())), corner, crossings);
}

template <typename R>
void ContouringEdges::insertCell(const ConnectivityEnhancedLinearOctree<R>& octree, const Eigen::Vector3f& vertex,
                                 const Eigen::Vector3f& corner, const StaticVector<Edge, 12>& crossings) {
  const std::int32_t id = nextVertexId.fetch_add(1);
  vertexPositions.insert({id, vertex});
  const std::uint64_t setA = octree.setASize;
  for (const Edge& e : crossings) {
    if (e.lo >= setA) continue;
    if (e.hi >= setA) {
      // Only one of the two parts meeting at an A-B pair takes it: the one on the lower side.
      const int f = VoxelNeighbourhood<R>::firstSetAFace(octree, e.hi);
      if (f >= 0 && f % 2 == 0) continue;
    }
    const float uLo = octree.voxels[e.lo].value, uHi = octree.voxels[e.hi].value;
    const unsigned first = uHi > uLo ? e.hi : e.lo, second = uHi > uLo ? e.lo : e.hi;
    const Eigen::Vector3f cF = octree.voxels[first].key.cellCenter(), cS = octree.voxels[second].key.cellCenter();
    const Eigen::Vector3f d = normalisedOrSame(cS - cF);
    const Eigen::Vector3f p = unitOrthogonal(d);
    const Eigen::Vector3f q = normalisedOrSame(p.cross(d));
    const Eigen::Vector3f delta = corner - cF;
    EdgeMap::accessor polygon;
    edgePolygons.insert(polygon, e);
    polygon->second.push_back({Eigen::Vector2f(q.dot(delta), p.dot(delta)), id});
  }
}

void ContouringEdges::triangulateEdgePolygon(const Polygon& polygon, std::vector<std::array<std::int32_t, 3>>& out) {
  const std::size_t n = polygon.size();
  if (n < 3) return;
  Polygon sorted = polygon;
  std::sort(sorted.begin(), sorted.end(),
            [](const PolygonEntry& a, const PolygonEntry& b) { return angularLess(a.position, b.position); });
  StaticVector<std::int32_t, 8> w;
  for (const PolygonEntry& e : sorted) w.push_back(e.vertex);
  auto position = [&](std::int32_t id) {
    VertexMap::const_accessor a;
    vertexPositions.find(a, id);
    return a->second;
  };
  if (n == 3) {
    out.push_back({w[0], w[1], w[2]});
  } else if (n == 4) {
    const Eigen::Vector3f p0 = position(w[0]), p1 = position(w[1]), p2 = position(w[2]), p3 = position(w[3]);
    if ((p0 - p2).norm() > (p1 - p3).norm()) {
      out.push_back({w[0], w[1], w[3]});
      out.push_back({w[1], w[2], w[3]});
    } else {
      out.push_back({w[0], w[1], w[2]});
      out.push_back({w[0], w[2], w[3]});
    }
  } else {
    const std::int32_t c = nextVertexId.fetch_add(1);
    Eigen::Vector3f sum = Eigen::Vector3f::Zero();
    for (std::int32_t id : w) sum += position(id);
    vertexPositions.insert({c, Eigen::Vector3f(sum / static_cast<float>(n))});
    for (std::size_t k = 0; k < n; ++k) out.push_back({c, w[k], w[(k + 1) % n]});
  }
}

MeshIO::Mesh ContouringEdges::extractTriangles(float scale, const Eigen::Vector3f& origin) {
  tbb::enumerable_thread_specific<std::vector<std::array<std::int32_t, 3>>> perThread;
  tbb::parallel_for(edgePolygons.range(), [&](const EdgeMap::range_type& r) {
    auto& list = perThread.local();
    for (auto it = r.begin(); it != r.end(); ++it) triangulateEdgePolygon(it->second, list);
  });
  MeshIO::Mesh mesh;
  std::size_t total = 0;
  for (const auto& list : perThread) total += list.size();
  mesh.faces.reserve(total);
  for (const auto& list : perThread) mesh.faces.insert(mesh.faces.end(), list.begin(), list.end());
  mesh.vertices.resize(static_cast<std::size_t>(nextVertexId.load()));
  tbb::parallel_for(vertexPositions.range(), [&](const VertexMap::range_type& r) {
    for (auto it = r.begin(); it != r.end(); ++it) {
      const Eigen::Vector3f& p = it->second;
      mesh.vertices[static_cast<std::size_t>(it->first)] = {p.x() * scale + origin.x(), p.y() * scale + origin.y(),
                                                             scale * p.z() + origin.z()};
    }
  });
  return mesh;
}

}  // namespace Impl

template <typename R>
MeshIO::Mesh ExtractTriangleMesh(const ConnectivityEnhancedLinearOctree<R>& octree, float scale,
                                 const Eigen::Vector3f& origin) {
  const MortonCode setAKey = octree.setAKey();
  Impl::ContouringEdges edges;
  if (!octree.voxels.empty()) {
    auto& mutableOctree = const_cast<ConnectivityEnhancedLinearOctree<R>&>(octree);  // the loop only reads
    mutableOctree.ForEachABVoxelDo([&](unsigned i) {
      if (i < octree.setASize) {
        for (unsigned k = 0; k < 8; ++k) edges.processCorner(octree, i, k);
      } else {
        for (unsigned char k : setBCornersTouchingA(octree, i, setAKey)) edges.processCorner(octree, i, k);
      }
    });
  }
  return edges.extractTriangles(scale, origin);
}

template MeshIO::Mesh ExtractTriangleMesh<AdaptiveVoxelData<VoxelData>>(
    const ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<VoxelData>>&, float, const Eigen::Vector3f&);
template MeshIO::Mesh ExtractTriangleMesh<AdaptiveVoxelData<VoxelDataTGV>>(
    const ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<VoxelDataTGV>>&, float, const Eigen::Vector3f&);

}  // namespace PrimalContouringAdaptive
