#pragma once

#include "nurvo/fusion/AdaptiveVoxelData.h"
#include "nurvo/fusion/ConnectivityEnhancedLinearOctree.h"
#include "nurvo/fusion/MortonCode.h"
#include "nurvo/fusion/StaticVector.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// A node of the triangle index's octree: key, neighbour slots (all empty) and an int value.
struct TriangleIndexNode : VoxelCell {
  std::int32_t value = 0;
};

// The octree record a raytracer over T reads: T itself for voxel records, TriangleIndexNode for
// the triangle index (T = int).
template <typename T>
struct RaytracerRecord {
  using type = T;
};
template <>
struct RaytracerRecord<int> {
  using type = TriangleIndexNode;
};

namespace Traverser {

// One cell of the explicit tree, one cache line: centre and half side in root-normalised
// coordinates (the root cube is [0, 1]^3), then the eight child cells (-1 when absent). A leaf
// has children[0] == -1 and its payload (the node's position in the octree) in children[1].
struct alignas(64) Node {
  double center[3] = {0, 0, 0};
  double halfSize = 0;
  std::int32_t children[8] = {-1, -1, -1, -1, -1, -1, -1, -1};

  bool isLeaf() const { return children[0] == -1; }
  std::int32_t leafIndex() const { return isLeaf() ? children[1] : -1; }
  void setLeaf(std::int32_t payload) {
    children[0] = -1;
    children[1] = payload;
  }
};

// The keys of an octree's nodes, read in place from records of any layout.
struct KeyView {
  const unsigned char* first = nullptr;
  std::size_t stride = 0;
  std::size_t count = 0;
  const MortonCode& operator[](std::size_t i) const {
    return *reinterpret_cast<const MortonCode*>(first + i * stride);
  }
};

// Builds the cells over the sorted complete octree whose keys are given. Throws
// std::runtime_error "Cannot construct Traverser for empty octree." without keys, "Root node at
// zero level has no parent!" for keys without a common cell, "octree traverser nodes filled before
// end of octree reached" when the tree is complete before the last key, and a message naming the
// node for keys out of order, repeated before the end, or leaving a gap.
std::vector<Node> buildCells(const KeyView& keys);

// The segment o + t d, t in [0, 1], in root-normalised coordinates, with its inverse direction.
// An axis with no direction to speak of (|d| < 2.220446049250313e-16) is tested as a slab: the
// +-1e30 inverse alone would drop the cells whose far face holds a segment lying in that face.
struct Segment {
  double o[3];
  double d[3];
  double inv[3];
  bool parallel[3];

  // True when the closed cell meets the closed segment (slab test).
  bool meets(const Node& cell) const {
    double tmin = 0.0, tmax = 1.0;
    for (int a = 0; a < 3; ++a) {
      if (parallel[a]) {
        if (o[a] < cell.center[a] - cell.halfSize || o[a] > cell.center[a] + cell.halfSize) return false;
        continue;
      }
      const double t1 = (cell.center[a] - o[a] - cell.halfSize) * inv[a];
      const double t2 = (cell.center[a] - o[a] + cell.halfSize) * inv[a];
      tmin = std::max(tmin, std::min(t1, t2));
      tmax = std::min(tmax, std::max(t1, t2));
      if (tmin > tmax) return false;
    }
    return true;
  }
};

}  // namespace Traverser

// An explicit cell tree over the leaves of a sorted complete linear octree, for finding the
// leaves a segment passes. Built once, then read-only: any number of threads may query it.
template <typename T>
class AdaptiveOctreeRaytracer {
 public:
  using Record = typename RaytracerRecord<T>::type;

  // Reads the node count (set A) and the key of every node; keeps no reference to the octree.
  // origin and side place the root cube in world coordinates. Throws as Traverser::buildCells.
  AdaptiveOctreeRaytracer(const ConnectivityEnhancedLinearOctree<Record>& octree, const Eigen::Vector3f& origin,
                          float side)
      : mSide(side), mOrigin(origin), mCells(Traverser::buildCells(keysOf(octree))) {}

  // Appends, without clearing out, the payload of every leaf whose closed cell meets the closed
  // segment from -> to (world coordinates), each once, children visited from 7 down to 0.
  void collectLeavesOnSegment(const Eigen::Vector3f& from, const Eigen::Vector3f& to,
                              std::vector<std::uint32_t>& out) const {
    forEachLeafOnSegment(from, to, [&out](std::int32_t payload) { out.push_back(std::uint32_t(payload)); });
  }

  // The walk of collectLeavesOnSegment, calling leaf(payload) as each met leaf is popped.
  template <typename Fn>
  void forEachLeafOnSegment(const Eigen::Vector3f& from, const Eigen::Vector3f& to, Fn&& leaf) const {
    if (mCells.empty()) return;
    const Traverser::Segment segment = normalizedSegment(from, to);
    if (!segment.meets(mCells[0])) return;
    StaticVector<std::uint32_t, 225> stack;
    stack.push_back(0);
    while (!stack.empty()) {
      const Traverser::Node& cell = mCells[stack[stack.size() - 1]];
      stack.pop_back();
      if (cell.isLeaf()) {
        leaf(cell.children[1]);
        continue;
      }
      for (std::int32_t child : cell.children)
        if (segment.meets(mCells[std::size_t(child)])) stack.push_back(std::uint32_t(child));
    }
  }

  float rootSide() const { return mSide; }
  const Eigen::Vector3f& rootOrigin() const { return mOrigin; }
  const std::vector<Traverser::Node>& cells() const { return mCells; }

 private:
  static Traverser::KeyView keysOf(const ConnectivityEnhancedLinearOctree<Record>& octree) {
    Traverser::KeyView keys;
    keys.count = std::size_t(std::min<std::uint64_t>(octree.setASize, octree.voxels.size()));
    if (keys.count > 0) keys.first = reinterpret_cast<const unsigned char*>(&octree.voxels[0].key);
    keys.stride = sizeof(Record);
    return keys;
  }

  Traverser::Segment normalizedSegment(const Eigen::Vector3f& from, const Eigen::Vector3f& to) const {
    Traverser::Segment s;
    const double k = 1.0 / double(mSide);
    for (int a = 0; a < 3; ++a) {
      s.o[a] = k * (double(from[a]) - double(mOrigin[a]));
      const double e = k * (double(to[a]) - double(mOrigin[a]));
      s.d[a] = e - s.o[a];
      s.parallel[a] = !(std::abs(s.d[a]) >= 2.220446049250313e-16);
      s.inv[a] = s.parallel[a] ? (s.d[a] >= 0 ? 1e30 : -1e30) : 1.0 / s.d[a];
    }
    return s;
  }

  float mSide;
  Eigen::Vector3f mOrigin;
  std::vector<Traverser::Node> mCells;
};
