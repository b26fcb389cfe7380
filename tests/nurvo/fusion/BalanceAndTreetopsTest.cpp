// Chunked balancing of merged node files and the treetops of the balanced octree.
#include "nurvo/fusion/AdaptiveMeshFusion.h"

#include "nurvo/fusion/NodeFile.h"
#include "nurvo/fusion/Treetops.h"
#include "tests/common/TestHelpers.h"
#include "tests/nurvo/fusion/OctreeBruteForce.h"
#include "tests/nurvo/fusion/SphereWorkspace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

namespace {

using Nodes = std::vector<SpawnOctree::Node>;

// Random cells of levels 3 to deepest in one corner region, as a sorted linear octree with counts
// 1 to 4.
Nodes randomLinearNodes(std::uint32_t seed, std::size_t n, int deepest = 7) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> level(3, deepest), count(1, 4);
  std::uniform_real_distribution<float> pos(0.1f, 0.5f);
  SpawnOctree octree;
  for (std::size_t i = 0; i < n; ++i) {
    const int l = level(rng);
    const std::uint32_t side = 1u << l;
    const Eigen::Vector3f p(pos(rng), pos(rng), pos(rng));
    octree.nodes.emplace_back(MortonCode::fromCoordinates(std::uint32_t(p.x() * side), std::uint32_t(p.y() * side),
                                                          std::uint32_t(p.z() * side), std::uint8_t(l)),
                              ScaleData{1.f / float(side), std::uint32_t(count(rng))});
  }
  octree.sortParallel();
  octree.linearize();
  return octree.nodes;
}

void writeFull(const std::string& path, const Nodes& nodes) {
  NodeFileWriter<FullNodeRecord> out(path);
  for (const auto& n : nodes) out.put(FullNodeRecord(n.first, n.second));
  ASSERT_TRUE(out.finish());
}

std::vector<MortonCode> compactKeys(const std::string& path) {
  std::vector<MortonCode> keys;
  NodeFileReader<CompactNodeRecord> in(path);
  CompactNodeRecord r;
  while (in.next(r)) keys.push_back(r.key);
  return keys;
}

class BalanceTest : public testing::Test {
 protected:
  BalanceTest() : fusion(std::make_shared<FakeRaySource>(std::vector<Ray>{}), dir.path().toStdString()) {}
  std::string path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
  korvenda::test::TempDir dir;
  AdaptiveMeshFusion<OptimizationMethod::TGV, true> fusion;
};

TEST_F(BalanceTest, ChunksGiveTheBalanceOfTheWhole) {
  const Nodes input = randomLinearNodes(7, 1500, 5);
  ASSERT_GT(input.size(), 400u) << "at least three chunks";
  for (const int kind : {2, 0}) {
    fusion.options.balancing_mode = kind;
    writeFull(path("in.bin"), input);
    testing::internal::CaptureStdout();
    fusion.balanceMergedNodes(path("in.bin"), path("out.bin"), false, 200);
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::size_t chunks = (input.size() + 199) / 200;
    for (std::size_t k = 0; k < chunks; ++k) {
      const std::string taken = k + 1 < chunks ? "200" : std::to_string(input.size() - 200 * k);
      EXPECT_NE(printed.find("balanced octree [" + std::to_string(k) + "]: " + taken + " -> "), std::string::npos)
          << printed;
    }
    EXPECT_EQ(printed.find("balanced octree [" + std::to_string(chunks) + "]"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path("in.bin")));
    EXPECT_FALSE(std::filesystem::exists(path("nodes_merged_sparse_balanced_0.bin")));

    const std::vector<MortonCode> keys = compactKeys(path("out.bin"));
    EXPECT_EQ(octreeBruteForce::tilingFault(keys), "");
    EXPECT_EQ(octreeBruteForce::balanceFault(keys, kind), "");
    std::vector<MortonCode> inputKeys;
    for (const auto& n : input) inputKeys.push_back(n.first);
    EXPECT_EQ(octreeBruteForce::coverFault(inputKeys, keys), "");

    SpawnOctree whole;
    whole.nodes = input;
    whole.balance(kind, false, false);
    std::vector<MortonCode> wholeKeys;
    for (const auto& n : whole.nodes) wholeKeys.push_back(n.first);
    EXPECT_EQ(keys, wholeKeys) << "kind " << kind;
  }
}

TEST_F(BalanceTest, UnderSampledNodesAreDropped) {
  const Nodes input = randomLinearNodes(3, 500);
  std::size_t kept = 0;
  std::vector<MortonCode> keptKeys;
  for (const auto& n : input)
    if (n.second.count >= 3) {
      ++kept;
      keptKeys.push_back(n.first);
    }
  writeFull(path("in.bin"), input);
  fusion.options.min_samples_per_voxel = 3;
  testing::internal::CaptureStdout();
  fusion.balanceMergedNodes(path("in.bin"), path("out.bin"), true, 100);
  const std::string printed = testing::internal::GetCapturedStdout();
  // Chunks count the kept records only: full chunks of 100, then the rest.
  EXPECT_NE(printed.find("balanced octree [0]: 100 -> "), std::string::npos);
  const std::size_t last = (kept - 1) / 100;
  EXPECT_NE(printed.find("balanced octree [" + std::to_string(last) + "]: " + std::to_string(kept - 100 * last) + " -> "),
            std::string::npos)
      << printed;
  const std::vector<MortonCode> keys = compactKeys(path("out.bin"));
  EXPECT_EQ(octreeBruteForce::coverFault(keptKeys, keys), "");
  EXPECT_EQ(octreeBruteForce::tilingFault(keys), "");
}

TEST_F(BalanceTest, EmptyOrFullyDroppedInput) {
  // No input node: no output, the (empty) input is removed.
  writeFull(path("in.bin"), {});
  testing::internal::CaptureStdout();
  fusion.balanceMergedNodes(path("in.bin"), path("out.bin"), false, 100);
  fusion.balanceMergedNodes(path("absent.bin"), path("out.bin"), false, 100);
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("balanced octree"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path("in.bin")));
  EXPECT_FALSE(std::filesystem::exists(path("out.bin")));
  // Every node dropped: one empty chunk, balanced into the root.
  writeFull(path("in.bin"), {{MortonCode::fromCoordinates(1, 1, 1, 2), ScaleData{1.f, 1}}});
  fusion.options.min_samples_per_voxel = 2;
  testing::internal::CaptureStdout();
  fusion.balanceMergedNodes(path("in.bin"), path("out.bin"), true, 100);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("balanced octree [0]: 0 -> 1\n"), std::string::npos);
  EXPECT_EQ(compactKeys(path("out.bin")), std::vector<MortonCode>{MortonCode{}});
}

// Treetops against brute-force counts over the balanced file.
class TreetopTest : public BalanceTest {
 protected:
  std::vector<MortonCode> balancedFile(std::uint32_t seed, std::size_t n) {
    writeFull(path("in.bin"), randomLinearNodes(seed, n));
    testing::internal::CaptureStdout();
    fusion.balanceMergedNodes(path("in.bin"), path("balanced.bin"), false);
    testing::internal::GetCapturedStdout();
    return compactKeys(path("balanced.bin"));
  }
  std::vector<octree_treetop::NodeInfo> treetops(std::uint64_t budget, std::size_t* calls = nullptr) {
    NodeFileReader<CompactNodeRecord> reader(path("balanced.bin"));
    std::size_t count = 0;
    auto result = identifyTreetops(reader, budget, [&] { ++count; });
    if (calls) *calls = count;
    return result;
  }
  static std::uint64_t nodesUnder(const std::vector<MortonCode>& keys, const MortonCode& top) {
    std::uint64_t n = 0;
    for (const MortonCode& k : keys) n += (k == top || top.isAncestorOf(k)) ? 1 : 0;
    return n;
  }
};

TEST_F(TreetopTest, BudgetTable) {
  const std::vector<MortonCode> keys = balancedFile(11, 400);
  ASSERT_GT(keys.size(), 300u);
  for (const std::uint64_t budget : {std::uint64_t(32000000), std::uint64_t(keys.size()), std::uint64_t(200),
                                     std::uint64_t(50), std::uint64_t(9), std::uint64_t(1)}) {
    std::size_t calls = 0;
    const auto tops = treetops(budget, &calls);
    EXPECT_EQ(calls, keys.size());
    ASSERT_FALSE(tops.empty());
    std::uint64_t next = 0;
    for (std::size_t t = 0; t < tops.size(); ++t) {
      const auto& top = tops[t];
      if (t > 0) {
        EXPECT_TRUE(tops[t - 1].key < top.key) << "key order";
      }
      EXPECT_EQ(top.firstNode, next) << "treetops cover the file without gaps, budget " << budget;
      next = top.endNode;
      const std::uint64_t n = nodesUnder(keys, top.key);
      EXPECT_EQ(top.nodeCount(), n);
      EXPECT_EQ(top.endNode - top.firstNode, n);
      EXPECT_EQ(top.levelNodeCounts, std::vector<std::uint64_t>{n});
      EXPECT_LE(n, budget);
      std::uint8_t deepest = 0;
      for (std::uint64_t i = top.firstNode; i < top.endNode; ++i) {
        EXPECT_TRUE(keys[i] == top.key || top.key.isAncestorOf(keys[i]));
        deepest = std::max(deepest, keys[i].level);
      }
      EXPECT_EQ(top.maxLevel, deepest);
      EXPECT_EQ(top.startLevel, 0);
      if (top.key.level > 0) {
        EXPECT_GT(nodesUnder(keys, top.key.parent()), budget) << "the largest subtree that fits";
      }
    }
    EXPECT_EQ(next, keys.size());
    if (budget >= keys.size()) {
      ASSERT_EQ(tops.size(), 1u);
      EXPECT_EQ(tops[0].key, MortonCode{});
    }
  }
}

TEST_F(TreetopTest, OversizedChildIsSplitRecursively) {
  // One fine corner region under a coarse rest: with a budget below the corner's size, the
  // seven coarse children of the root are treetops, the corner is split further.
  Nodes input;
  for (std::uint32_t x = 0; x < 8; ++x)
    for (std::uint32_t y = 0; y < 8; ++y)
      for (std::uint32_t z = 0; z < 8; ++z) input.emplace_back(MortonCode::fromCoordinates(x, y, z, 4), ScaleData{1, 1});
  SpawnOctree sorted;
  sorted.nodes = input;
  sorted.sortParallel();
  writeFull(path("in.bin"), sorted.nodes);
  testing::internal::CaptureStdout();
  fusion.balanceMergedNodes(path("in.bin"), path("balanced.bin"), false);
  testing::internal::GetCapturedStdout();
  const std::vector<MortonCode> keys = compactKeys(path("balanced.bin"));
  const auto tops = treetops(200);
  std::size_t rootChildren = 0, deeper = 0;
  for (const auto& top : tops) {
    if (top.key.level == 1) ++rootChildren;
    if (top.key.level > 1) {
      ++deeper;
      EXPECT_EQ(top.key.ancestor(1), MortonCode::fromCoordinates(0, 0, 0, 1));
    }
    EXPECT_LE(top.nodeCount(), 200u);
  }
  EXPECT_EQ(rootChildren, 7u);
  EXPECT_GT(deeper, 1u);
}

TEST_F(TreetopTest, EmptyAndSingleNodeFiles) {
  writeFull(path("empty.bin"), {});
  NodeFileReader<CompactNodeRecord> empty(path("empty.bin"));
  EXPECT_TRUE(identifyTreetops(empty, 10, [] {}).empty());
  NodeFileReader<CompactNodeRecord> missing(path("missing.bin"));
  EXPECT_TRUE(identifyTreetops(missing, 10, [] {}).empty());
  {
    NodeFileWriter<CompactNodeRecord> out(path("balanced.bin"));
    out.put(CompactNodeRecord(MortonCode{}, ScaleData{1, 1}));
    ASSERT_TRUE(out.finish());
  }
  const auto tops = treetops(10);
  ASSERT_EQ(tops.size(), 1u);
  EXPECT_EQ(tops[0].firstNode, 0u);
  EXPECT_EQ(tops[0].endNode, 1u);
  EXPECT_TRUE(treetops(0).empty()) << "a budget of 0 holds no node";
  NodeFileReader<CompactNodeRecord> reader(path("balanced.bin"));
  EXPECT_THROW(identifyTreetops(reader, 10, [] { throw std::runtime_error("stop"); }), std::runtime_error);
}

}  // namespace
