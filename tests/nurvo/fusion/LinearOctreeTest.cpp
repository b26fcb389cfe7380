#include "nurvo/fusion/LinearOctree.h"

#include "nurvo/fusion/ScaleData.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using ScaleOctree = LinearOctree<ScaleData, std::plus<ScaleData>>;
using Node = ScaleOctree::Node;

MortonCode key(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint8_t level) {
  return MortonCode::fromCoordinates(x, y, z, level);
}

ScaleOctree octree(std::vector<Node> nodes) {
  ScaleOctree o;
  o.nodes = std::move(nodes);
  return o;
}

void expectNodes(const ScaleOctree& o, const std::vector<Node>& expected) {
  ASSERT_EQ(o.nodes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(o.nodes[i].first, expected[i].first) << i;
    EXPECT_EQ(o.nodes[i].second.scale, expected[i].second.scale) << i;
    EXPECT_EQ(o.nodes[i].second.count, expected[i].second.count) << i;
  }
}

}  // namespace

TEST(LinearOctreeTest, CombineIsACountWeightedMean) {
  const std::plus<ScaleData> plus;
  struct Case {
    ScaleData a, b, expected;
  };
  for (const Case& c : {Case{{2.0f, 1}, {4.0f, 3}, {3.5f, 4}}, Case{{5.0f, 0}, {7.0f, 2}, {7.0f, 2}},
                        Case{{7.0f, 2}, {5.0f, 0}, {7.0f, 2}}, Case{{0, 0}, {0, 0}, {0, 0}}}) {
    const ScaleData r = plus(c.a, c.b);
    EXPECT_EQ(r.scale, c.expected.scale);
    EXPECT_EQ(r.count, c.expected.count);
  }
}

TEST(LinearOctreeTest, LinearizeAndMergeCases) {
  const MortonCode a = key(1, 0, 0, 1), child = a.child(3), b = key(1, 1, 1, 1);
  struct Case {
    const char* name;
    std::vector<Node> input, expected;
  };
  const std::vector<Case> linearizeCases = {
      {"empty", {}, {}},
      {"single", {{a, {1, 1}}}, {{a, {1, 1}}}},
      {"equal keys", {{a, {2.0f, 1}}, {a, {4.0f, 3}}}, {{a, {3.5f, 4}}}},
      {"parent then child", {{a, {9, 9}}, {child, {1, 2}}}, {{child, {1, 2}}}},
      {"root over everything", {{MortonCode(), {1, 1}}, {a, {2, 1}}, {child, {3, 1}}, {b, {4, 1}}},
       {{child, {3, 1}}, {b, {4, 1}}}},
  };
  for (const Case& c : linearizeCases) {
    SCOPED_TRACE(c.name);
    ScaleOctree o = octree(c.input);
    o.linearize();
    expectNodes(o, c.expected);
  }

  const ScaleOctree other = octree({{child, {1, 1}}, {b, {2, 1}}});
  {
    SCOPED_TRACE("merge into empty copies");
    ScaleOctree o;
    o.mergeLinear(other);
    expectNodes(o, other.nodes);
  }
  {
    SCOPED_TRACE("merge of [root] keeps the other leaves");
    ScaleOctree o = octree({{MortonCode(), {5, 1}}});
    o.mergeLinear(other);
    expectNodes(o, other.nodes);
  }
  {
    SCOPED_TRACE("merge with equal and nested keys");
    ScaleOctree o = octree({{a, {7, 1}}, {b, {4.0f, 3}}});
    o.mergeLinear(other);
    expectNodes(o, {{child, {1, 1}}, {b, {3.5f, 4}}});
  }
}

TEST(LinearOctreeTest, ClearAndMergeFromMultiple) {
  const MortonCode a = key(2, 1, 3, 2), child = a.child(6), b = key(3, 3, 3, 2);
  ScaleOctree o = octree({{b, {1, 1}}});
  o.clearAndMergeFromMultiple({});
  EXPECT_TRUE(o.nodes.empty());
  o.clearAndMergeFromMultiple({ScaleOctree(), ScaleOctree()});
  EXPECT_TRUE(o.nodes.empty());

  o.clearAndMergeFromMultiple({octree({{a, {1, 1}}}), octree({{a, {2, 1}}}), octree({{a, {6, 2}}})});
  expectNodes(o, {{a, {3.75f, 4}}});

  // Nested parts keep the child; two and four ranges take the direct and the heap paths.
  o.clearAndMergeFromMultiple({octree({{a, {1, 1}}, {b, {2, 1}}}), octree({{child, {3, 1}}})});
  expectNodes(o, {{child, {3, 1}}, {b, {2, 1}}});
  o.clearAndMergeFromMultiple({octree({{b, {2, 1}}}), octree({{child, {3, 1}}}), octree({{a, {1, 1}}}),
                               octree({{b, {4, 1}}})});
  expectNodes(o, {{child, {3, 1}}, {b, {3, 2}}});
  EXPECT_EQ(o.nodes.capacity(), o.nodes.size());
}

TEST(LinearOctreeTest, SortParallelSortsLargeVectors) {
  ScaleOctree o;
  for (std::uint32_t i = 0; i < 2000; ++i) o.nodes.push_back({key((i * 7919u) % 64, i % 64, (i * 31u) % 64, 6), {}});
  o.sortParallel();
  for (std::size_t i = 1; i < o.nodes.size(); ++i) ASSERT_FALSE(o.nodes[i].first < o.nodes[i - 1].first);
}
