#include "nurvo/fusion/RayVotes.h"

#include "nurvo/fusion/VoxelDataTGV.h"
#include "tests/nurvo/fusion/SphereWorkspace.h"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Voxel = AdaptiveVoxelData<VoxelDataTGV>;
using Octree = ConnectivityEnhancedLinearOctree<Voxel>;
using Tracer = AdaptiveOctreeRaytracer<Voxel>;

// All cells of one level over the root cube, in key order, scale 0.
Octree uniformOctree(std::uint8_t level) {
  Octree o;
  const std::uint32_t n = 1u << level;
  for (std::uint32_t x = 0; x < n; ++x)
    for (std::uint32_t y = 0; y < n; ++y)
      for (std::uint32_t z = 0; z < n; ++z) {
        Voxel v;
        std::memset(static_cast<void*>(&v), 0, sizeof v);
        v.key = MortonCode::fromCoordinates(x, y, z, level);
        o.voxels.push_back(v);
      }
  std::sort(o.voxels.begin(), o.voxels.end(), [](const Voxel& a, const Voxel& b) { return a.key < b.key; });
  o.setASize = o.voxels.size();
  return o;
}

double count(Octree& o, std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint8_t level) {
  const MortonCode key = MortonCode::fromCoordinates(x, y, z, level);
  for (Voxel& v : o.voxels)
    if (v.key == key) return v.nodeData().values[10];
  return -99;
}

RayVoxel voxelAt(const Eigen::Vector3f& centre, float scale, std::uint32_t index = 0, std::uint8_t level = 3) {
  RayVoxel v;
  v.index = index;
  v.level = level;
  v.center = centre;
  v.halfSide = 0.5f;
  v.scale = scale;
  return v;
}

TEST(RayVotesTest, BinsOfAVote) {
  const RayVoteFactors factors{6.f, 3.f, false};
  const Ray ray{{0, 0, 0}, {0, 0, 10}, 0.1f};
  struct Case {
    float z;
    int bin;  // -1: occluded
  };
  // b = 6 x min(1, 1) = 6; h = 10 - z; u = h / 6; occluded below h = -18.
  const Case cases[] = {{10.f, 5}, {4.f, 8}, {3.9f, 9}, {16.f, 1}, {16.1f, 0}, {28.f, 0}, {28.1f, -1}, {-1.f, 9}};
  for (const Case& c : cases) {
    const auto vote = computeRayVote(voxelAt({0, 0, c.z}, 1.f), ray, factors, 1.f);
    ASSERT_TRUE(vote) << c.z;
    EXPECT_EQ(int(vote->bin), c.bin < 0 ? int(RayVote::occludedBin) : c.bin) << c.z;
    if (c.bin >= 0) EXPECT_EQ(vote->weight, 1.f);
  }
  const double us[] = {-1.0, -0.75, 0.0, 0.999, 1.0, 1.0000001, -1.0000001};
  const int bins[] = {1, 2, 5, 8, 8, 9, 0};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(int(rayVoteBin(us[k])), bins[k]) << us[k];

  EXPECT_FALSE(computeRayVote(voxelAt({0, 0, 5}, 1.f), Ray{{0, 0, 0}, {0, 0, 0}, 0.1f}, factors, 1.f));
  EXPECT_FALSE(computeRayVote(voxelAt({0, 0, 5}, 1.f), Ray{{0, 0, 0}, {0, 0, 10}, 0.f}, factors, 1.f));
  EXPECT_FALSE(computeRayVote(voxelAt({0, 0, 5}, 1.f), ray, factors, 0.f));
}

TEST(RayVotesTest, FootprintWeight) {
  const Ray ray{{0, 0, 0}, {0, 0, 10}, 0.1f};
  const RayVoteFactors on{6.f, 3.f, true}, off{6.f, 3.f, false};
  EXPECT_EQ(computeRayVote(voxelAt({0, 0, -1}, 1.f), ray, on, 1.f)->weight, 10000.f) << "behind the sensor";
  EXPECT_EQ(int(computeRayVote(voxelAt({0, 0, -1}, 1.f), ray, on, 1.f)->bin), 9) << "h = len";
  EXPECT_FLOAT_EQ(computeRayVote(voxelAt({0, 0, 5}, 1.f), ray, on, 1.f)->weight, 400.f) << "(1 / 0.05)^2";
  EXPECT_EQ(computeRayVote(voxelAt({0, 0, 5}, 100.f), ray, on, 1.f)->weight, 10000.f) << "capped";
  EXPECT_EQ(computeRayVote(voxelAt({0, 0, 5}, 1.f), ray, off, 1.f)->weight, 1.f);
}

TEST(RayVotesTest, HitVoxelAndScales) {
  const Ray ray{{0, 0, 0}, {0, 0, 10}, 0.2f};
  std::vector<RayVoxel> candidates = {voxelAt({0, 0, 9}, 1.f, 5), voxelAt({0, 0, 10.25f}, 0.5f, 7),
                                      voxelAt({0, 0, 10.25f}, 0.3f, 6), voxelAt({0, 0, 10.25f}, 0.3f, 8, 4)};
  candidates[1].halfSide = candidates[2].halfSide = candidates[3].halfSide = 0.5f;
  EXPECT_EQ(selectHitVoxel(candidates, ray.point), 3u) << "equal margins: the finer voxel";
  candidates[3].level = 3;
  EXPECT_EQ(selectHitVoxel(candidates, ray.point), 2u) << "equal margins and levels: the lower index";
  EXPECT_EQ(hitBaseScale(candidates[1], ray), 0.5f) << "point inside";
  const RayVoxel away = voxelAt({3, 0, 10}, 0.5f);
  EXPECT_EQ(hitBaseScale(away, ray), 0.2f) << "point in no candidate: min(size, scale)";
  EXPECT_EQ(hitBaseScale(away, Ray{{0, 0, 0}, {0, 0, 10}, 0.9f}), 0.5f);
  // W = 6 x 1 = 6: the band [-18, 6] around the point takes in z = 9 (h = 1) and z = 27 (h = -17).
  const RayVoteFactors factors{6.f, 3.f, true};
  const Eigen::Vector3f dir(0, 0, 1);
  const std::vector<RayVoxel> band = {voxelAt({0, 0, 2}, 0.1f), voxelAt({0, 0, 27}, 0.4f), voxelAt({0, 0, 29}, 0.2f),
                                      voxelAt({0, 0, 9}, 0.7f)};
  EXPECT_EQ(nearHitMinimumScale(band, ray, dir, 10.f, 1.f, factors), 0.4f);
}

TEST(RayVotesTest, RayBoxExitDistance) {
  const RayBox box{{0, 0, 0}, {1, 1, 1}};
  EXPECT_EQ(rayBoxExitDistance({0.5f, 0.5f, -1.f}, {0, 0, 1}, box), 2.f);
  EXPECT_FALSE(rayBoxExitDistance({2.f, 0.5f, -1.f}, {0, 0, 1}, box)) << "outside the x slab, x component zero";
  EXPECT_EQ(rayBoxExitDistance({1.f, 0.5f, 0.5f}, {0, 0, -1}, box), 0.5f) << "on the slab border counts";
  EXPECT_FALSE(rayBoxExitDistance({0.5f, 0.5f, 2.f}, {0, 0, 1}, box)) << "box behind the ray";
  EXPECT_NEAR(*rayBoxExitDistance({0.f, 0.f, 0.f}, Eigen::Vector3f(1, 1, 0).normalized(), box), std::sqrt(2.f), 1e-6);
}

TEST(RayVotesTest, FlushRules) {
  Octree o = uniformOctree(1);
  initializeRayVoteBuffer(o);
  std::mutex mutex;
  ThreadRayVoteBuffer buffer;
  buffer.occluded = {0, 1};
  buffer.votes = {{1, 2.f, 3}};
  buffer.flush(mutex, o);
  EXPECT_EQ(o.voxels[0].nodeData().values[10], -1) << "occluded, never voted";
  EXPECT_EQ(o.voxels[1].nodeData().values[10], 1) << "voted in the same flush";
  EXPECT_EQ(o.voxels[1].nodeData().values[3], 2.0);
  EXPECT_TRUE(buffer.votes.empty() && buffer.occluded.empty());
  EXPECT_GE(buffer.votes.capacity(), ThreadRayVoteBuffer::flushAt);
  buffer.votes = {{0, 1.f, 9}, {0, 1.f, 9}};
  buffer.flush(mutex, o);
  EXPECT_EQ(o.voxels[0].nodeData().values[10], 2) << "occluded then voted: its votes only";
  scaleRayVotesInOctree(o, 3.0);
  EXPECT_EQ(o.voxels[0].nodeData().values[10], 6);
  EXPECT_EQ(o.voxels[0].nodeData().values[9], 6);
  EXPECT_EQ(o.voxels[2].nodeData().values[10], 0) << "scaling leaves 0";
}

TEST(RayVotesTest, OneRayThroughAColumn) {
  // Side 4, level 2: cells of edge 1 and scale 0.5. The ray runs along the column x = y = 0.5
  // and ends at the centre of cell z = 1; with both factors 1: B = b = 0.5.
  Octree o = uniformOctree(2);
  const Tracer tracer(o, Eigen::Vector3f::Zero(), 4.f);
  initializeRayVoteBuffer(o);
  FakeRaySource rays({Ray{{0.5f, 0.5f, -3.5f}, {0.5f, 0.5f, 1.5f}, 0.1f}});
  accumulateRayVotesIntoOctree(o, rays, tracer, 4.f, Eigen::Vector3f::Zero(), RayVoteFactors{1.f, 1.f, false});
  EXPECT_EQ(count(o, 0, 0, 0, 2), 1);
  EXPECT_EQ(count(o, 0, 0, 1, 2), 1);
  EXPECT_EQ(count(o, 0, 0, 2, 2), -1);
  EXPECT_EQ(count(o, 0, 0, 3, 2), -1);
  EXPECT_EQ(count(o, 1, 0, 0, 2), 0);
  const MortonCode z1 = MortonCode::fromCoordinates(0, 0, 1, 2);
  for (Voxel& v : o.voxels) {
    if (v.key == MortonCode::fromCoordinates(0, 0, 0, 2)) EXPECT_EQ(v.nodeData().values[9], 1.0) << "u = 2";
    if (v.key == z1) EXPECT_EQ(v.nodeData().values[5], 1.0) << "u = 0";
  }
  FakeRaySource none({}, 0);
  accumulateRayVotesIntoOctree(o, none, tracer, 4.f, Eigen::Vector3f::Zero(), RayVoteFactors{});
  EXPECT_EQ(count(o, 0, 0, 1, 2), 1) << "no rays: unchanged";
}

TEST(RayVotesTest, ThreadCountAndRepeatedRuns) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> inside(0.05f, 0.95f), outside(-1.f, 2.f);
  std::vector<Ray> list;
  for (int i = 0; i < 400; ++i)
    list.push_back(Ray{{outside(rng), outside(rng), 2.f}, {inside(rng), inside(rng), inside(rng)}, 0.01f});
  FakeRaySource rays(list);
  auto run = [&](int threads, int times) {
    Octree o = uniformOctree(4);
    const Tracer tracer(o, Eigen::Vector3f::Zero(), 1.f);
    initializeRayVoteBuffer(o);
    tbb::task_arena arena(threads);
    arena.execute([&] {
      for (int t = 0; t < times; ++t)
        accumulateRayVotesIntoOctree(o, rays, tracer, 1.f, Eigen::Vector3f::Zero(), RayVoteFactors{});
    });
    return o;
  };
  Octree one = run(1, 1), eight = run(8, 1), twice = run(8, 2);
  int voted = 0, occluded = 0;
  for (std::size_t i = 0; i < one.voxels.size(); ++i) {
    const double* a = one.voxels[i].nodeData().values;
    const double* b = eight.voxels[i].nodeData().values;
    const double* c = twice.voxels[i].nodeData().values;
    ASSERT_EQ(a[10], b[10]) << i;
    for (int k = 0; k < 10; ++k) ASSERT_NEAR(a[k], b[k], 1e-12 * std::max(1.0, std::abs(a[k]))) << i;
    voted += a[10] > 0;
    occluded += a[10] == -1;
    ASSERT_EQ(c[10], a[10] > 0 ? 2 * a[10] : a[10]) << i;
    for (int k = 0; k < 10; ++k) ASSERT_NEAR(c[k], 2 * a[k], 1e-9 * std::max(1.0, std::abs(a[k]))) << i;
  }
  EXPECT_GT(voted, 50);
  EXPECT_GT(occluded, 10);
}

}  // namespace
