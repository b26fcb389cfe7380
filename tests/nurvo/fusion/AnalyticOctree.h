#pragma once

// Balanced octrees over analytic signed-distance fields, cut into parts as the export loads them,
// and checks of the meshes extracted from them.

#include "nurvo/fusion/ConnectivityEnhancedLinearOctree.h"
#include "nurvo/fusion/LinearOctree.h"
#include "nurvo/fusion/MeshIO.h"
#include "nurvo/fusion/VoxelDataTGV.h"

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace analytic {

using Voxel = AdaptiveVoxelData<VoxelDataTGV>;
using Octree = ConnectivityEnhancedLinearOctree<Voxel>;
using Field = std::function<double(const Eigen::Vector3d&)>;  // signed distance, positive outside

inline Field sphere(Eigen::Vector3d centre, double radius) {
  return [=](const Eigen::Vector3d& p) { return (p - centre).norm() - radius; };
}
inline Field box(Eigen::Vector3d lo, Eigen::Vector3d hi) {
  return [=](const Eigen::Vector3d& p) {
    const Eigen::Vector3d c = (lo + hi) / 2, h = (hi - lo) / 2;
    const Eigen::Vector3d q = (p - c).cwiseAbs() - h;
    return q.cwiseMax(0.0).norm() + std::min(q.maxCoeff(), 0.0);
  };
}
// Negative between the planes z = z0 and z = z1.
inline Field slab(double z0, double z1) {
  return [=](const Eigen::Vector3d& p) { return std::max(z0 - p.z(), p.z() - z1); };
}

// Leaves refined to `level` within two finest voxels of the surface, completed and 2:1 balanced
// across faces, edges and corners.
inline std::vector<MortonCode> balancedLeaves(const Field& field, std::uint8_t level) {
  const double finest = std::ldexp(1.0, -level);
  std::vector<MortonCode> leaves;
  std::function<void(const MortonCode&)> refine = [&](const MortonCode& k) {
    const Eigen::Vector3f c = k.cellCenter();
    const double halfDiagonal = std::sqrt(3.0) * std::ldexp(1.0, -k.level) / 2;
    if (k.level < level && std::abs(field(c.cast<double>())) < 2 * finest + halfDiagonal) {
      for (std::uint8_t d = 0; d < 8; ++d) refine(k.child(d));
    } else {
      leaves.push_back(k);
    }
  };
  refine(MortonCode());
  LinearOctree<int, std::plus<int>> tree;
  for (const MortonCode& k : leaves) tree.nodes.push_back({k, 1});
  tree.balance(0, true, true);
  std::vector<MortonCode> out;
  for (const auto& n : tree.nodes) out.push_back(n.first);
  return out;
}

// Closed boxes of two cells meet (faces, edges or corners).
inline bool cellsTouch(const MortonCode& a, const MortonCode& b) {
  const Eigen::Vector3f ca = a.cellCenter(), cb = b.cellCenter();
  const float ha = std::ldexp(0.5f, -a.level), hb = std::ldexp(0.5f, -b.level);
  for (int ax = 0; ax < 3; ++ax)
    if (std::abs(ca[ax] - cb[ax]) > ha + hb) return false;
  return true;
}

// One part: the leaves inside `part` as set A, the other leaves touching it as set B, values from
// the field in finest voxel units, connectivity computed.
inline Octree makePart(const std::vector<MortonCode>& leaves, const Field& field, std::uint8_t level,
                       const MortonCode& part = MortonCode()) {
  std::vector<MortonCode> a, b;
  for (const MortonCode& k : leaves) {
    if (k == part || part.isAncestorOf(k))
      a.push_back(k);
    else if (cellsTouch(k, part))
      b.push_back(k);
  }
  Octree o;
  o.setASize = a.size();
  const double finest = std::ldexp(1.0, -level);
  for (const auto* set : {&a, &b})
    for (const MortonCode& k : *set) {
      Voxel v{};
      v.key = k;
      v.value = static_cast<float>(field(k.cellCenter().cast<double>()) / finest);
      o.voxels.push_back(v);
    }
  o.calculateConnectivityParallel();
  return o;
}

inline Eigen::Vector3d vertex(const MeshIO::Mesh& m, std::int32_t i) {
  return Eigen::Vector3d(m.vertices[i][0], m.vertices[i][1], m.vertices[i][2]);
}

// Undirected edge -> number of faces using it.
inline std::map<std::pair<int, int>, int> edgeUse(const MeshIO::Mesh& m) {
  std::map<std::pair<int, int>, int> use;
  for (const auto& f : m.faces)
    for (int k = 0; k < 3; ++k) ++use[std::minmax(f[k], f[(k + 1) % 3])];
  return use;
}

inline long eulerCharacteristic(const MeshIO::Mesh& m) {
  std::set<int> used;
  for (const auto& f : m.faces) used.insert(f.begin(), f.end());
  return static_cast<long>(used.size()) - static_cast<long>(edgeUse(m).size()) + static_cast<long>(m.faces.size());
}

inline double signedVolume(const MeshIO::Mesh& m) {
  double v = 0;
  for (const auto& f : m.faces) v += vertex(m, f[0]).dot(vertex(m, f[1]).cross(vertex(m, f[2]))) / 6;
  return v;
}

// The triangles as sorted position triples, independent of vertex numbering and triangle order.
using PositionTriple = std::array<std::array<float, 3>, 3>;
inline std::vector<PositionTriple> triangleSet(const MeshIO::Mesh& m) {
  std::vector<PositionTriple> out;
  for (const auto& f : m.faces) {
    PositionTriple t = {m.vertices[f[0]], m.vertices[f[1]], m.vertices[f[2]]};
    // Keep the winding: rotate the smallest corner first.
    const auto first = std::min_element(t.begin(), t.end()) - t.begin();
    std::rotate(t.begin(), t.begin() + first, t.end());
    out.push_back(t);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace analytic
