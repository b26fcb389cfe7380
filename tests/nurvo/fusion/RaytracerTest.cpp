#include "nurvo/fusion/AdaptiveOctreeRaytracer.h"
#include "nurvo/fusion/LinearOctree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Octree = ConnectivityEnhancedLinearOctree<TriangleIndexNode>;

Octree octreeOf(const std::vector<MortonCode>& keys) {
  Octree o;
  o.voxels.resize(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) o.voxels[i].key = keys[i];
  o.setASize = keys.size();
  return o;
}

AdaptiveOctreeRaytracer<int> tracerOf(const std::vector<MortonCode>& keys) {
  return AdaptiveOctreeRaytracer<int>(octreeOf(keys), Eigen::Vector3f::Zero(), 1.f);
}

std::vector<MortonCode> children(const MortonCode& parent) {
  std::vector<MortonCode> out;
  for (std::uint8_t c = 0; c < 8; ++c) out.push_back(parent.child(c));
  return out;
}

std::string buildError(const std::vector<MortonCode>& keys) {
  try {
    tracerOf(keys);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(RaytracerTest, CellsOfKnownOctrees) {
  const MortonCode root;
  {
    const auto t = tracerOf({root});
    ASSERT_EQ(t.cells().size(), 1u);
    EXPECT_EQ(t.cells()[0].leafIndex(), 0);
    EXPECT_EQ(t.cells()[0].center[1], 0.5);
    EXPECT_EQ(t.cells()[0].halfSize, 0.5);
  }
  {
    const auto t = tracerOf(children(root));
    ASSERT_EQ(t.cells().size(), 9u);
    for (int j = 0; j < 8; ++j) {
      EXPECT_EQ(t.cells()[0].children[j], j + 1);
      EXPECT_EQ(t.cells()[std::size_t(j + 1)].leafIndex(), j);
      EXPECT_EQ(t.cells()[std::size_t(j + 1)].halfSize, 0.25);
    }
    EXPECT_FALSE(t.cells()[0].isLeaf());
    EXPECT_EQ(t.cells()[0].leafIndex(), -1);
  }
  {
    const auto t = tracerOf(children(root.child(3)));
    ASSERT_EQ(t.cells().size(), 9u);
    EXPECT_EQ(t.cells()[0].center[0], 0.25);
    EXPECT_EQ(t.cells()[0].center[1], 0.75);
    EXPECT_EQ(t.cells()[0].center[2], 0.75);
    EXPECT_EQ(t.cells()[0].halfSize, 0.25);
  }
  {
    std::vector<MortonCode> keys = children(root.child(0));
    for (std::uint8_t c = 1; c < 8; ++c) keys.push_back(root.child(c));
    const auto t = tracerOf(keys);
    ASSERT_EQ(t.cells().size(), 17u);
    for (int j = 0; j < 8; ++j) EXPECT_EQ(t.cells()[std::size_t(j + 2)].leafIndex(), j);
    for (int j = 0; j < 7; ++j) EXPECT_EQ(t.cells()[std::size_t(j + 10)].leafIndex(), j + 8);
    EXPECT_EQ(t.cells()[1].children[0], 2);
    EXPECT_EQ(t.cells()[0].children[1], 10);
  }
  MortonCode deep;
  for (int l = 0; l < 32; ++l) deep = deep.child(1);
  EXPECT_EQ(tracerOf({deep}).cells()[0].halfSize, 0.5 / 4294967296.0);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(tracerOf({root}).cells().data()) % 64, 0u);
}

TEST(RaytracerTest, MalformedOctreesAreRefused) {
  const MortonCode root;
  const std::vector<MortonCode> eight = children(root);
  EXPECT_EQ(buildError({}), "Cannot construct Traverser for empty octree.");
  const std::string filled = "octree traverser nodes filled before end of octree reached";
  EXPECT_EQ(buildError({eight[2], eight[2], eight[2]}), filled);
  std::vector<MortonCode> repeatedLast = eight;
  repeatedLast.push_back(eight[7]);
  EXPECT_EQ(buildError(repeatedLast), filled);

  struct Case {
    const char* name;
    std::vector<MortonCode> keys;
    const char* node;
  };
  std::vector<MortonCode> gap = eight, outOfOrder = eight, repeated = eight;
  gap.erase(gap.begin() + 4);
  std::swap(outOfOrder[2], outOfOrder[5]);
  repeated.insert(repeated.begin() + 3, eight[2]);
  std::vector<MortonCode> gapAtEnd(eight.begin(), eight.end() - 1);
  gapAtEnd.push_back(eight[7].child(0));
  const Case cases[] = {
      {"gap", gap, "node 4 "},
      {"out of order", outOfOrder, "node 2 "},
      {"repeated before the end", repeated, "node 3 "},
      {"gap after the last node", gapAtEnd, "node 7 "},
  };
  for (const Case& c : cases) {
    const std::string error = buildError(c.keys);
    EXPECT_NE(error.find(c.node), std::string::npos) << c.name << ": " << error;
  }
}

// Exact closed-box test: every coordinate and direction component is dyadic.
bool segmentMeetsBox(const Eigen::Vector3d& o, const Eigen::Vector3d& d, const Eigen::Vector3d& lo,
                     const Eigen::Vector3d& hi) {
  double t0 = 0, t1 = 1;
  for (int a = 0; a < 3; ++a) {
    if (d[a] == 0) {
      if (o[a] < lo[a] || o[a] > hi[a]) return false;
      continue;
    }
    double u = (lo[a] - o[a]) / d[a], v = (hi[a] - o[a]) / d[a];
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
  }
  return t0 <= t1;
}

std::vector<MortonCode> randomBalancedOctree(std::mt19937& rng) {
  std::vector<MortonCode> leaves = {MortonCode()};
  for (int round = 0; round < 4; ++round) {
    std::vector<MortonCode> next;
    for (const MortonCode& leaf : leaves) {
      if (leaf.level < 5 && rng() % 3 == 0) {
        for (std::uint8_t c = 0; c < 8; ++c) next.push_back(leaf.child(c));
      } else {
        next.push_back(leaf);
      }
    }
    leaves = next;
  }
  LinearOctree<int, std::plus<int>> linear;
  for (const MortonCode& k : leaves) linear.nodes.emplace_back(k, 0);
  linear.sortParallel();
  linear.balance(2, false, false);
  std::vector<MortonCode> keys;
  for (const auto& n : linear.nodes) keys.push_back(n.first);
  return keys;
}

TEST(RaytracerTest, SegmentQueryEqualsBruteForce) {
  std::mt19937 rng(2024);
  const double steps[] = {0, 1.0 / 64, 1.0 / 32, 1.0 / 8, 0.25, 0.5, 1.0};
  for (int tree = 0; tree < 6; ++tree) {
    const std::vector<MortonCode> keys = randomBalancedOctree(rng);
    // Placed at origin (-2, 1, 0.5) with side 4: world = origin + 4 x unit.
    const Eigen::Vector3f origin(-2.f, 1.f, 0.5f);
    const AdaptiveOctreeRaytracer<int> tracer(octreeOf(keys), origin, 4.f);
    std::vector<std::uint32_t> found;
    for (int s = 0; s < 400; ++s) {
      Eigen::Vector3d o, d;
      const int kind = s % 4;  // 0 general, 1 axis-parallel, 2 zero length on the grid, 3 ends on a face
      for (int a = 0; a < 3; ++a) {
        o[a] = double(int(rng() % 97) - 16) / 64.0;
        d[a] = steps[rng() % 7] * ((rng() & 1) ? 1 : -1);
      }
      if (kind == 1)
        for (int a = 0; a < 3; ++a)
          if (a != s % 3) d[a] = 0;
      if (kind == 2) {
        d.setZero();
        for (int a = 0; a < 3; ++a) o[a] = double(rng() % 9) / 8.0;
      }
      if (kind == 3) {
        const int a = int(rng() % 3);
        if (d[a] == 0) d[a] = 0.25;
        o[a] = double(rng() % 9) / 8.0 - d[a];
      }
      const Eigen::Vector3f from = (origin.cast<double>() + 4.0 * o).cast<float>();
      const Eigen::Vector3f to = (origin.cast<double>() + 4.0 * (o + d)).cast<float>();
      found.clear();
      tracer.collectLeavesOnSegment(from, to, found);
      std::vector<std::uint32_t> sorted = found;
      std::sort(sorted.begin(), sorted.end());
      ASSERT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) << "a leaf twice";
      std::vector<std::uint32_t> expected;
      for (std::size_t i = 0; i < keys.size(); ++i) {
        const Eigen::Vector3d c = keys[i].cellCenter().cast<double>();
        const double h = 0.5 / double(std::uint64_t(1) << keys[i].level);
        if (segmentMeetsBox(o, d, c.array() - h, c.array() + h)) expected.push_back(std::uint32_t(i));
      }
      ASSERT_EQ(sorted, expected) << "tree " << tree << " segment " << s << " from " << o.transpose() << " by "
                                  << d.transpose();
    }
  }
}

TEST(RaytracerTest, ChildrenComeOutFromSevenDownToZero) {
  const auto t = tracerOf(children(MortonCode()));
  std::vector<std::uint32_t> found = {99};
  t.collectLeavesOnSegment({0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, found);
  EXPECT_EQ(found, (std::vector<std::uint32_t>{99, 7, 6, 5, 4, 3, 2, 1, 0})) << "appended, centre meets all";
  found.clear();
  t.collectLeavesOnSegment({2.f, 2.f, 2.f}, {3.f, 1.5f, 2.f}, found);
  EXPECT_TRUE(found.empty()) << "outside the root cell";
  const auto single = tracerOf({MortonCode()});
  single.collectLeavesOnSegment({-1.f, 0.5f, 0.5f}, {0.f, 0.5f, 0.5f}, found);
  EXPECT_EQ(found, (std::vector<std::uint32_t>{0})) << "touching the root cell's face";
}

}  // namespace
