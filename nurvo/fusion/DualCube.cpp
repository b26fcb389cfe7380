#include "nurvo/fusion/DualCube.h"

#include "nurvo/fusion/CubeTables.h"
#include "nurvo/fusion/EdgeCrossing.h"
#include "nurvo/fusion/VoxelData.h"
#include "nurvo/fusion/VoxelDataTGV.h"

#include <cmath>
#include <utility>

bool angularLess(const Eigen::Vector2f& a, const Eigen::Vector2f& b) {
  if (a.x() >= 0 && b.x() < 0) return true;
  if (a.x() < 0 && b.x() >= 0) return false;
  if (a.x() == 0 && b.x() == 0) {
    if (a.y() >= 0 || b.y() >= 0) return a.y() > b.y();
    return b.y() > a.y();
  }
  const float det = a.x() * b.y() - a.y() * b.x();
  if (det < 0) return true;
  if (det > 0) return false;
  return a.squaredNorm() > b.squaredNorm();
}

std::array<bool, 6> tetrahedronFlags(const std::array<unsigned, 8>& cube) {
  std::array<bool, 6> flags{};
  for (std::size_t j = 0; j < 6; ++j) {
    const auto& t = cubeTetrahedra[j];
    bool distinct = true;
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b) distinct &= cube[t[a]] != cube[t[b]];
    flags[j] = distinct;
  }
  return flags;
}

StaticVector<PositionTriangle, 2> triangulateTetrahedron(const std::array<std::uint8_t, 4>& t,
                                                         const std::array<Eigen::Vector3f, 8>& centres,
                                                         const std::array<float, 8>& values) {
  static constexpr int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
  StaticVector<Eigen::Vector3f, 4> p;
  for (const auto& e : edges) {
    const unsigned a = t[e[0]], b = t[e[1]];
    const float va = values[a], vb = values[b];
    // The larger value goes first, so both visiting orders give the same point.
    const unsigned hi = vb > va ? b : a, lo = vb > va ? a : b;
    const float s = edgeCrossing(values[hi], values[lo]);
    if (s == -1.0f) continue;
    p.push_back(centres[lo] * s + centres[hi] * (1 - s));
  }
  StaticVector<PositionTriangle, 2> out;
  if (p.size() == 3) {
    out.push_back({p[0], p[1], p[2]});
  } else if (p.size() == 4) {
    if (std::signbit(values[t[0]]) == std::signbit(values[t[1]])) {
      if (segmentLength(p[0], p[2]) > segmentLength(p[1], p[3])) {
        out.push_back({p[0], p[1], p[3]});
        out.push_back({p[1], p[2], p[3]});
      } else {
        out.push_back({p[0], p[1], p[2]});
        out.push_back({p[0], p[2], p[3]});
      }
    } else {
      if (segmentLength(p[0], p[3]) > segmentLength(p[1], p[2])) {
        out.push_back({p[0], p[1], p[3]});
        out.push_back({p[0], p[3], p[2]});
      } else {
        out.push_back({p[0], p[1], p[2]});
        out.push_back({p[1], p[3], p[2]});
      }
    }
  }
  if (values[t[0]] >= 0)
    for (PositionTriangle& tri : out) std::swap(tri[0], tri[1]);
  return out;
}

template <typename R>
std::array<unsigned, 8> DualCube<R>::arrangeDualCube(const Octree& octree, const StaticVector<unsigned, 8>& voxels,
                                                     const Eigen::Vector3f& c) {
  StaticVector<Eigen::Vector3f, 8> directions;
  for (unsigned m : voxels) {
    const Eigen::Vector3f d = octree.voxels[m].key.cellCenter() - c;
    directions.push_back(d.squaredNorm() > 0 ? Eigen::Vector3f(d / d.norm()) : d);
  }
  std::array<unsigned, 8> cube{};
  for (std::size_t k = 0; k < 8; ++k) {
    const Eigen::Vector3f corner(cornerDirections[k][0], cornerDirections[k][1], cornerDirections[k][2]);
    std::size_t best = 0;
    float bestDistance = (directions[0] - corner).norm();
    for (std::size_t m = 1; m < voxels.size(); ++m) {
      const float d = (directions[m] - corner).norm();
      if (d < bestDistance) {
        best = m;
        bestDistance = d;
      }
    }
    cube[k] = voxels[best];
  }
  return cube;
}

namespace {

// Fractions of the dual vertex with the coordinates of some faces' axes pushed to the faces.
template <typename R>
Eigen::Vector3f placeInCell(const R& v, const Eigen::Vector3f& fraction, const Eigen::Vector3f& origin, float scale) {
  const float size = scale * 0.5f / static_cast<float>(std::uint64_t(1) << v.key.level) * 2.0f;
  const Eigen::Vector3f centre = origin + scale * v.key.cellCenter();
  return centre - Eigen::Vector3f::Constant(size / 2) + fraction * size;
}

template <typename R>
Eigen::Vector3f dualFraction(const R& v) {
  return Eigen::Vector3f(v.dualVertex[0] / 65535.0f, v.dualVertex[1] / 65535.0f, v.dualVertex[2] / 65535.0f);
}

void pushToFace(Eigen::Vector3f& fraction, unsigned face) { fraction[faceAxis[face]] = (face & 1u) ? 1.0f : 0.0f; }

}  // namespace

template <typename R>
Eigen::Vector3f DualCube<R>::dualVertexPosition(const Octree& octree, unsigned voxel, const Eigen::Vector3f& origin,
                                                float scale) {
  const R& v = octree.voxels[voxel];
  return placeInCell(v, dualFraction(v), origin, scale);
}

template <typename R>
Eigen::Vector3f DualCube<R>::dualFacePoint(const Octree& octree, unsigned voxel, const Eigen::Vector3f& origin,
                                           unsigned face, float scale) {
  const R& v = octree.voxels[voxel];
  Eigen::Vector3f f = dualFraction(v);
  pushToFace(f, face);
  return placeInCell(v, f, origin, scale);
}

template <typename R>
Eigen::Vector3f DualCube<R>::dualEdgePoint(const Octree& octree, unsigned voxel, const Eigen::Vector3f& origin,
                                           unsigned face1, unsigned face2, float scale) {
  const R& v = octree.voxels[voxel];
  Eigen::Vector3f f = dualFraction(v);
  pushToFace(f, face1);
  pushToFace(f, face2);
  return placeInCell(v, f, origin, scale);
}

template <typename R>
StaticVector<PositionTriangle, 2> DualCube<R>::dualTrianglePositions(const Octree& octree, const DualTriangle& t,
                                                                     const Eigen::Vector3f& origin, float scale) {
  StaticVector<PositionTriangle, 2> out;
  const Eigen::Vector3f p0 = dualVertexPosition(octree, t[0], origin, scale);
  if (!isFaceCode(t[2])) {
    out.push_back({p0, dualVertexPosition(octree, t[1], origin, scale), dualVertexPosition(octree, t[2], origin, scale)});
  } else if (!isFaceCode(t[1])) {
    const unsigned g = t[2] - firstFaceCode;
    const Eigen::Vector3f p1 = dualVertexPosition(octree, t[1], origin, scale);
    const Eigen::Vector3f a = dualFacePoint(octree, t[0], origin, g, scale);
    const Eigen::Vector3f b = dualFacePoint(octree, t[1], origin, g, scale);
    out.push_back({p0, a, b});
    out.push_back({p0, b, p1});
  } else {
    const unsigned f = t[1] - firstFaceCode, g = t[2] - firstFaceCode;
    const Eigen::Vector3f a = dualFacePoint(octree, t[0], origin, f, scale);
    const Eigen::Vector3f e = dualEdgePoint(octree, t[0], origin, f, g, scale);
    const Eigen::Vector3f b = dualFacePoint(octree, t[0], origin, g, scale);
    out.push_back({p0, a, e});
    out.push_back({p0, e, b});
  }
  return out;
}

template struct DualCube<AdaptiveVoxelData<VoxelData>>;
template struct DualCube<AdaptiveVoxelData<VoxelDataTGV>>;
