#include "nurvo/fusion/LinearOctree.h"

#include "nurvo/fusion/ScaleData.h"
#include "tests/nurvo/fusion/OctreeBruteForce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace {

using ScaleOctree = LinearOctree<ScaleData, std::plus<ScaleData>>;
using IntOctree = LinearOctree<int, std::plus<int>>;

template <typename Octree>
std::vector<MortonCode> keysOf(const Octree& o) {
  std::vector<MortonCode> keys;
  for (const auto& n : o.nodes) keys.push_back(n.first);
  return keys;
}

std::map<int, int> levelHistogram(const std::vector<MortonCode>& keys) {
  std::map<int, int> h;
  for (const MortonCode& k : keys) ++h[k.level];
  return h;
}

// Sparse random cells: a few clusters of deep cells and some scattered coarse ones.
ScaleOctree randomSparse(unsigned seed, int count, int maxLevel) {
  std::mt19937 rng(seed);
  ScaleOctree o;
  std::uniform_int_distribution<int> levelPick(1, maxLevel);
  for (int i = 0; i < count; ++i) {
    const int level = levelPick(rng);
    std::uniform_int_distribution<std::uint32_t> c(0, (1u << level) - 1);
    o.nodes.push_back({MortonCode::fromCoordinates(c(rng), c(rng), c(rng), static_cast<std::uint8_t>(level)),
                       {static_cast<float>(i), 1}});
  }
  return o;
}

}  // namespace

TEST(LinearOctreeBalanceTest, KnownAnswers) {
  struct Case {
    const char* name;
    std::vector<MortonCode> input;
    int kind;
    std::map<int, int> levels;
  };
  const MortonCode level2 = MortonCode::fromCoordinates(1, 2, 3, 2);
  const MortonCode level3 = MortonCode::fromCoordinates(5, 2, 7, 3);
  const std::vector<Case> cases = {
      {"empty", {}, 2, {{0, 1}}},
      {"root", {MortonCode()}, 0, {{0, 1}}},
      {"level 2, kind 0", {level2}, 0, {{1, 7}, {2, 8}}},
      {"level 2, kind 1", {level2}, 1, {{1, 7}, {2, 8}}},
      {"level 2, kind 2", {level2}, 2, {{1, 7}, {2, 8}}},
      {"level 3, completion only", {level3}, 3, {{1, 7}, {2, 7}, {3, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScaleOctree o;
    for (const MortonCode& k : c.input) o.nodes.push_back({k, {2.0f, 1}});
    o.balance(c.kind, false, false);
    const auto keys = keysOf(o);
    EXPECT_EQ(levelHistogram(keys), c.levels);
    EXPECT_EQ(octreeBruteForce::tilingFault(keys), "");
    for (const auto& n : o.nodes) {
      const bool input = std::find(c.input.begin(), c.input.end(), n.first) != c.input.end();
      EXPECT_EQ(n.second.count, input ? 1u : 0u);
    }
  }

  // The int instance: the input cell keeps its value, the fourteen others are 0.
  IntOctree ints;
  ints.nodes.push_back({level2, 7});
  ints.balance(2, false, false);
  ASSERT_EQ(ints.nodes.size(), 15u);
  for (const auto& n : ints.nodes) EXPECT_EQ(n.second, n.first == level2 ? 7 : 0);
}

TEST(LinearOctreeBalanceTest, ValuesOfEqualAndNestedInputs) {
  const MortonCode cell = MortonCode::fromCoordinates(3, 1, 2, 3);
  ScaleOctree o;
  o.nodes = {{cell, {2.0f, 1}}, {cell, {4.0f, 3}}, {MortonCode::fromCoordinates(0, 0, 0, 2), {9, 9}},
             {MortonCode::fromCoordinates(0, 0, 0, 2).child(1), {1, 1}}};
  o.balance(2, true, false);
  EXPECT_EQ(octreeBruteForce::tilingFault(keysOf(o)), "");
  int found = 0;
  for (const auto& n : o.nodes) {
    if (n.first == MortonCode::fromCoordinates(0, 0, 0, 2)) ADD_FAILURE() << "subdivided input cell kept";
    if (n.first == cell) {
      EXPECT_EQ(n.second.scale, 3.5f);
      EXPECT_EQ(n.second.count, 4u);
      ++found;
    }
  }
  EXPECT_EQ(found, 1);

  // A level-5 cell against a large level-1 leaf: no face neighbour coarser than level 4.
  ScaleOctree fine;
  fine.nodes = {{MortonCode::fromCoordinates(15, 3, 3, 5), {1, 1}}};
  fine.balance(2, false, false);
  const auto keys = keysOf(fine);
  EXPECT_EQ(octreeBruteForce::balanceFault(keys, 2), "");
}

TEST(LinearOctreeBalanceTest, RandomSparseInputsMatchTheBruteForceChecks) {
  bool completionAloneBreaksTheRule = false;
  for (unsigned seed = 1; seed <= 12; ++seed)
    for (int kind : {0, 1, 2, 3}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " kind " + std::to_string(kind));
      ScaleOctree o = randomSparse(seed, 6, 6);
      const auto input = keysOf(o);
      o.balance(kind, true, true);
      const auto keys = keysOf(o);
      ASSERT_EQ(octreeBruteForce::tilingFault(keys), "");
      ASSERT_EQ(octreeBruteForce::balanceFault(keys, kind), "");
      ASSERT_EQ(octreeBruteForce::coverFault(input, keys), "");
      if (kind == 3) completionAloneBreaksTheRule |= !octreeBruteForce::balanceFault(keys, 2).empty();
    }
  // The checker does find faults: completion without balancing leaves some.
  EXPECT_TRUE(completionAloneBreaksTheRule);
}

TEST(LinearOctreeBalanceTest, ParallelGivesTheSerialLeaves) {
  for (unsigned seed = 20; seed < 26; ++seed)
    for (int nodes : {3, 40}) {
      ScaleOctree serial = randomSparse(seed, nodes, 7);
      serial.sortParallel();
      serial.linearize();
      const ScaleOctree input = serial;
      serial.balance(2, false, false);
      for (std::uint64_t threads : {1, 2, 3, 8}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " threads " + std::to_string(threads));
        ScaleOctree parallel = input;
        parallel.balanceParallel(2, false, false, threads);
        ASSERT_EQ(keysOf(parallel), keysOf(serial));
        for (std::size_t i = 0; i < serial.nodes.size(); ++i) {
          ASSERT_EQ(parallel.nodes[i].second.count, serial.nodes[i].second.count);
          ASSERT_EQ(parallel.nodes[i].second.scale, serial.nodes[i].second.scale);
        }
      }
    }
}
