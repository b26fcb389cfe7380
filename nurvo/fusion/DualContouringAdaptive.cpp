#include "nurvo/fusion/DualContouringAdaptive.h"

#include "nurvo/fusion/ConcurrentTriangleAdder.h"
#include "nurvo/fusion/CubeTables.h"
#include "nurvo/fusion/EdgeCrossing.h"
#include "nurvo/fusion/ExtractionTables.h"
#include "nurvo/fusion/VoxelData.h"
#include "nurvo/fusion/VoxelDataTGV.h"
#include "nurvo/fusion/VoxelNeighbourhood.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace DualContouringAdaptive {
namespace Impl {

namespace {

using namespace extractionTables;
constexpr std::uint32_t none = VoxelCell::emptySlot;

Eigen::Vector3f toVector(const Position3f& p) { return Eigen::Vector3f(p[0], p[1], p[2]); }

[[noreturn]] void logicError(int n) {
  throw std::runtime_error("mesh extr processEdge logic error " + std::to_string(n));
}

// The value at the corner of voxel m nearest to P (first corner on ties).
template <typename R>
float nearestCornerValue(const Octree<R>& octree, unsigned m, const Eigen::Vector3f& p) {
  unsigned best = 0;
  float bestDistance = std::numeric_limits<float>::max();
  for (unsigned k = 0; k < 8; ++k) {
    const float d = (p - VoxelNeighbourhood<R>::cornerPosition(octree, m, k)).norm();
    if (d < bestDistance) {
      best = k;
      bestDistance = d;
    }
  }
  return VoxelNeighbourhood<R>::cornerValue(octree, m, best);
}

unsigned appendVertex(PrimalVertices& vertices, const Eigen::Vector3f& position, float value) {
  PrimalVertex v;
  v.position = position;
  v.value = value;
  vertices.push_back(v);
  return static_cast<unsigned>(vertices.size() - 1);
}

void join(PrimalVertices& vertices, unsigned a, unsigned b, bool joined) {
  vertices[a].adjacent[b] = joined;
  vertices[b].adjacent[a] = joined;
}

// Replaces the primal edge a-b by a-m-b.
void split(PrimalVertices& vertices, unsigned a, unsigned b, unsigned m) {
  join(vertices, a, b, false);
  join(vertices, a, m, true);
  join(vertices, b, m, true);
}

}  // namespace

template <typename R>
std::array<bool, 12> buildPrimalVertices(const Octree<R>& octree, unsigned i, PrimalVertices& vertices) {
  using N = VoxelNeighbourhood<R>;
  const R& v = octree.voxels[i];
  std::array<bool, 12> whole;
  whole.fill(true);
  std::array<int, 12> mid;
  mid.fill(-1);
  auto subdivided = [&](const R& w, unsigned f) { return w.neighbors[f][1] != none; };

  for (unsigned e = 0; e < 12; ++e) {
    const unsigned c0 = edgeCorners[e][0], c1 = edgeCorners[e][1];
    const unsigned fA = edgeFaces[e][0], fB = edgeFaces[e][1];
    unsigned F, G;
    if (subdivided(v, fA)) {
      F = fA;
      G = fB;
    } else if (subdivided(v, fB)) {
      F = fB;
      G = fA;
    } else {
      continue;
    }
    const Eigen::Vector3f localMid = toVector(edgeMidpoints[e]);
    const Eigen::Vector3f m = v.key.pointInCell(localMid);
    const auto [p, q] = N::twoClosestToCoordinate(octree, v.neighbors[F], m);
    const Eigen::Vector3f corner0 = N::cornerPosition(octree, i, c0);
    const bool pFirst = (octree.voxels[p].key.cellCenter() - corner0).norm() <=
                        (octree.voxels[q].key.cellCenter() - corner0).norm();
    const unsigned near[2] = {pFirst ? p : q, pFirst ? q : p};
    const unsigned midIndex = appendVertex(vertices, localMid, nearestCornerValue(octree, near[0], m));
    split(vertices, c0, c1, midIndex);
    whole[e] = false;
    mid[e] = static_cast<int>(midIndex);
    for (int s = 0; s < 2; ++s) {
      const R& x = octree.voxels[near[s]];
      if (!subdivided(x, G)) continue;
      const unsigned cs = s == 0 ? c0 : c1;
      const Eigen::Vector3f quarter = (toVector(cornerPositions[cs]) + localMid) / 2;
      const Eigen::Vector3f qg = v.key.pointInCell(quarter);
      const unsigned nearest = N::twoClosestToCoordinate(octree, x.neighbors[G], qg).first;
      split(vertices, cs, midIndex, appendVertex(vertices, quarter, nearestCornerValue(octree, nearest, qg)));
    }
  }

  for (unsigned e = 0; e < 12; ++e) {
    if (!whole[e]) continue;
    const unsigned fA = edgeFaces[e][0], fB = edgeFaces[e][1];
    const std::uint32_t d = v.neighbors[fA][0], n = v.neighbors[fB][0];
    if (d == none || n == none) continue;
    if (octree.voxels[d].key.level < v.key.level || octree.voxels[n].key.level < v.key.level) continue;
    if (!subdivided(octree.voxels[d], fB)) continue;
    const Eigen::Vector3f localMid = toVector(edgeMidpoints[e]);
    const Eigen::Vector3f m = v.key.pointInCell(localMid);
    const unsigned nearest = N::twoClosestToCoordinate(octree, octree.voxels[d].neighbors[fB], m).first;
    split(vertices, edgeCorners[e][0], edgeCorners[e][1],
          appendVertex(vertices, localMid, nearestCornerValue(octree, nearest, m)));
    whole[e] = false;
  }

  for (unsigned f = 0; f < 6; ++f) {
    if (!subdivided(v, f)) continue;
    const Eigen::Vector3f localCentre = toVector(faceCentres[f]);
    const Eigen::Vector3f c = v.key.pointInCell(localCentre);
    const unsigned nearest = N::twoClosestToCoordinate(octree, v.neighbors[f], c).first;
    const unsigned centre = appendVertex(vertices, localCentre, nearestCornerValue(octree, nearest, c));
    for (unsigned e : faceEdges[f])
      if (mid[e] >= 0) join(vertices, centre, static_cast<unsigned>(mid[e]), true);
  }
  return whole;
}

namespace {

// processEdge with the values at the edge's two corners already known (each corner value costs a
// neighbourhood query, and a cell's corners serve three of its edges).
template <typename R>
StaticVector<DualTriangle, 2> processEdgeWithValues(const Octree<R>& octree, unsigned i, unsigned e, float va,
                                                    float vb) {
  using N = VoxelNeighbourhood<R>;
  StaticVector<DualTriangle, 2> out;
  if (edgeCrossing(va, vb) == -1.0f) return out;
  const StaticVector<unsigned, 4> around = N::cellsAroundEdge(octree, i, e);
  if (around.empty()) return out;
  const auto inA = [&](unsigned n) { return n < octree.setASize; };
  // A set-B voxel that meets set A only along an edge or a corner triangulates nothing, so it
  // cannot take an edge over; otherwise an edge at the part's cell edge would be lost.
  const MortonCode& own = octree.voxels[i].key;
  for (unsigned n : around)
    if (n != i && (inA(n) || N::firstSetAFace(octree, n) >= 0) && handledBefore(octree.voxels[n].key, own)) return out;

  StaticVector<unsigned, 4> setA, setB;
  for (unsigned n : around) (inA(n) ? setA : setB).push_back(n);
  if (setA.empty()) logicError(1);
  const bool flip = va > vb;
  const bool iInA = inA(i);
  const unsigned fA = edgeFaces[e][0], fB = edgeFaces[e][1];

  if (setA.size() == 1) {
    if (around.size() == 3) {
      if (setB.size() != 2) logicError(15);
      if (N::touches(octree, setB[0], setB[1])) return out;
    }
    const unsigned a = setA[0];
    unsigned g1 = fA, g2 = fB;
    if (!iInA) {
      if (N::liesOnFace(octree, a, i, fA)) {
        g1 = fB;
        g2 = oppositeFace[fA];
      } else {
        g1 = oppositeFace[fB];
        g2 = fA;
      }
    }
    out.push_back(flip ? DualTriangle{a, faceCode(g2), faceCode(g1)} : DualTriangle{a, faceCode(g1), faceCode(g2)});
    return out;
  }

  if (setA.size() == 2) {
    if (around.size() != 4 && !iInA) logicError(21);
    const unsigned a0 = setA[0], a1 = setA[1];
    DualTriangle t;
    if (iInA)
      t = N::liesOnFace(octree, a1, i, fA) ? DualTriangle{a1, a0, faceCode(fB)} : DualTriangle{a0, a1, faceCode(fA)};
    else
      t = N::liesOnFace(octree, a0, i, fA) ? DualTriangle{a1, a0, faceCode(oppositeFace[fA])}
                                          : DualTriangle{a0, a1, faceCode(oppositeFace[fB])};
    if (flip) std::swap(t[0], t[1]);
    out.push_back(t);
    return out;
  }

  if (!setB.empty()) logicError(4);
  if (around.size() == 4) {
    out.push_back({around[0], around[1], around[3]});
    out.push_back({around[0], around[3], around[2]});
  } else if (around.size() == 3) {
    out.push_back({around[0], around[1], around[2]});
  } else {
    logicError(3);
  }
  if (flip)
    for (DualTriangle& t : out) std::swap(t[0], t[1]);
  return out;
}

}  // namespace

template <typename R>
StaticVector<DualTriangle, 2> processEdge(const Octree<R>& octree, unsigned i, unsigned e) {
  using N = VoxelNeighbourhood<R>;
  return processEdgeWithValues(octree, i, e, N::cornerValue(octree, i, edgeCorners[e][0]),
                               N::cornerValue(octree, i, edgeCorners[e][1]));
}

template <typename R>
std::vector<DualTriangle> triangulateSetBCell(const Octree<R>& octree, unsigned i) {
  std::vector<DualTriangle> out;
  const int f = VoxelNeighbourhood<R>::firstSetAFace(octree, i);
  if (f < 0) return out;
  // Only the corners of face f are needed; each is asked once.
  std::array<float, 8> value;
  value.fill(std::numeric_limits<float>::quiet_NaN());
  for (unsigned e : faceEdges[f])
    for (unsigned c : edgeCorners[e])
      if (std::isnan(value[c])) value[c] = VoxelNeighbourhood<R>::cornerValue(octree, i, c);
  for (unsigned e : faceEdges[f])
    for (const DualTriangle& t : processEdgeWithValues(octree, i, e, value[edgeCorners[e][0]], value[edgeCorners[e][1]]))
      out.push_back(t);
  return out;
}

template <typename R>
std::vector<DualTriangle> triangulateCell(Octree<R>& octree, unsigned i) {
  if (i >= octree.setASize) return triangulateSetBCell(octree, i);
  PrimalVertices vertices;
  const std::array<float, 8> values = VoxelNeighbourhood<R>::cornerValues(octree, i);
  for (unsigned k = 0; k < 8; ++k) {
    PrimalVertex v;
    for (unsigned n : cornerAdjacent[k]) v.adjacent[n] = true;
    v.position = toVector(cornerPositions[k]);
    v.value = values[k];
    vertices.push_back(v);
  }
  const std::array<bool, 12> whole = buildPrimalVertices(octree, i, vertices);

  Eigen::Vector3f sum = Eigen::Vector3f::Zero();
  unsigned crossings = 0;
  for (std::size_t j = 0; j < vertices.size(); ++j)
    for (std::size_t k = j + 1; k < vertices.size(); ++k) {
      if (!vertices[j].adjacent[k]) continue;
      const PrimalVertex& h = vertices[k].value > vertices[j].value ? vertices[k] : vertices[j];
      const PrimalVertex& l = vertices[k].value > vertices[j].value ? vertices[j] : vertices[k];
      const float t = edgeCrossing(h.value, l.value);
      if (t == -1.0f) continue;
      if (++crossings > 72) throw std::length_error("StaticVector full (zero crossings)");
      sum += t * l.position + (1 - t) * h.position;
    }
  if (crossings == 0) return {};

  const Eigen::Vector3f mean = sum / static_cast<float>(crossings);
  for (int a = 0; a < 3; ++a) {
    const float c = mean[a];
    octree.voxels[i].dualVertex[a] =
        c < 0 ? std::uint16_t(0) : c > 1 ? std::uint16_t(65535) : static_cast<std::uint16_t>(c * 65535.0f);
  }
  std::vector<DualTriangle> out;
  for (unsigned e = 0; e < 12; ++e)
    if (whole[e])
      for (const DualTriangle& t :
           processEdgeWithValues(octree, i, e, vertices[edgeCorners[e][0]].value, vertices[edgeCorners[e][1]].value))
        out.push_back(t);
  return out;
}

}  // namespace Impl

template <typename R>
MeshIO::Mesh ExtractTriangleMesh(Octree<R>& octree, float scale, const Eigen::Vector3f& origin) {
  tbb::enumerable_thread_specific<std::vector<DualTriangle>> perThread;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, octree.voxels.size()),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      std::vector<DualTriangle>& list = perThread.local();
                      for (std::size_t i = r.begin(); i != r.end(); ++i)
                        for (const DualTriangle& t : Impl::triangulateCell(octree, static_cast<unsigned>(i)))
                          list.push_back(t);
                    });
  std::vector<DualTriangle> triangles;
  for (const auto& list : perThread) triangles.insert(triangles.end(), list.begin(), list.end());

  ConcurrentTriangleAdder<Eigen::Vector3f> adder;
  tbb::parallel_for(tbb::blocked_range<unsigned>(0, static_cast<unsigned>(triangles.size())),
                    [&](const tbb::blocked_range<unsigned>& r) {
                      ConcurrentTriangleAdder<Eigen::Vector3f>::ThreadHandle handle(adder);
                      for (unsigned k = r.begin(); k != r.end(); ++k)
                        for (const PositionTriangle& t :
                             DualCube<R>::dualTrianglePositions(octree, triangles[k], origin, scale))
                          handle.addTriangle(t[0], t[1], t[2]);
                    });
  return toMesh(adder.pop());
}

#define KORVENDA_DUAL_CONTOURING(R)                                                                     \
  template MeshIO::Mesh ExtractTriangleMesh<R>(Octree<R>&, float, const Eigen::Vector3f&);              \
  template std::vector<DualTriangle> Impl::triangulateCell<R>(Octree<R>&, unsigned);                    \
  template std::array<bool, 12> Impl::buildPrimalVertices<R>(const Octree<R>&, unsigned, Impl::PrimalVertices&); \
  template StaticVector<DualTriangle, 2> Impl::processEdge<R>(const Octree<R>&, unsigned, unsigned);    \
  template std::vector<DualTriangle> Impl::triangulateSetBCell<R>(const Octree<R>&, unsigned);

KORVENDA_DUAL_CONTOURING(AdaptiveVoxelData<VoxelData>)
KORVENDA_DUAL_CONTOURING(AdaptiveVoxelData<VoxelDataTGV>)

}  // namespace DualContouringAdaptive
