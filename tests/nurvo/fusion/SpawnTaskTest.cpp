// Spawn levels and cell keys, and the cells that views and rays spawn.
#include "nurvo/fusion/SpawnTask.h"

#include "nurvo/fusion/DepthSampler.h"
#include "nurvo/fusion/SourceViews.h"
#include "tests/common/TestHelpers.h"
#include "tests/nurvo/fusion/SphereWorkspace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

TEST(SpawnTaskTest, LevelTable) {
  struct Case {
    double radius, extent, bias;
    int level;
  };
  const Case cases[] = {
      {0.5, 8, 0, 3},          // log2(4 / 0.75) = 2.415
      {0.5, 8, 1, 2},          // coarser by one
      {0.5, 8, 3, 0},          // the root
      {1e-30, 8, 0, 32},       // never finer than 32
      {8.0 / 3.0, 8, 0, 0},    // a radius of extent / 3 spawns the root
      {100, 8, 0, 0},          // and anything wider
      {4.0 / 3.0, 8, 0, 1},    // cell edge 4 = 3 r: exactly level 1
      {0.5, 8, -1, 4},         // a negative bias makes cells finer
  };
  for (const Case& c : cases) {
    EXPECT_EQ(int(spawnLevel(c.radius, c.extent, c.bias)), c.level) << c.radius << " bias " << c.bias;
    // The level's cells are not wider than 3 r 2^bias, one level coarser they are (unless clamped).
    const int l = c.level;
    if (l > 0 && l < 32) {
      EXPECT_LE(c.extent / std::ldexp(1.0, l), 3 * c.radius * std::ldexp(1.0, int(c.bias)) * (1 + 1e-12));
      EXPECT_GT(c.extent / std::ldexp(1.0, l - 1), 3 * c.radius * std::ldexp(1.0, int(c.bias)));
    }
  }
}

TEST(SpawnTaskTest, CellKeyTable) {
  const Eigen::Vector3f min(-4, -4, -4);
  struct Case {
    Eigen::Vector3f point;
    int level;
    std::array<std::uint32_t, 3> cell;
  };
  const Case cases[] = {
      {{-4, -4, -4}, 3, {0, 0, 0}},          // the minimum corner is in cell 0
      {{3.999f, -3.5f, 0.f}, 3, {7, 0, 4}},  // last cell along x
      {{4.f, 0.f, 0.f}, 3, {7, 4, 4}},       // the far side clamps to the last cell
      {{50.f, -50.f, 0.f}, 3, {7, 0, 4}},    // beyond the far side: 2^L - 1; before min: 0
      {{1.f, 2.f, 3.f}, 0, {0, 0, 0}},       // the root
      {{0.f, 0.f, 0.f}, 1, {1, 1, 1}},
      {{0.f, -4.f, 3.f}, 32, {2147483648u, 0, 3758096384u}},
  };
  for (const Case& c : cases) {
    const MortonCode key = spawnCellKey(c.point, min, 8.f, std::uint8_t(c.level));
    EXPECT_EQ(int(key.level), c.level);
    const auto coords = key.coordinates();
    EXPECT_EQ(coords[0], c.cell[0]) << c.point.transpose();
    EXPECT_EQ(coords[1], c.cell[1]) << c.point.transpose();
    EXPECT_EQ(coords[2], c.cell[2]) << c.point.transpose();
  }
}

TEST(SpawnTaskTest, RaysInsideTheBoxWithAUsableSize) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  FakeRaySource source({
      {{0, 0, 9}, {-4, -4, -4}, 0.5f},    // on min: inside
      {{0, 0, 9}, {4, 0, 0}, 0.5f},       // on max: outside
      {{0, 0, 9}, {1, 1, 1}, 0.f},        // size 0
      {{0, 0, 9}, {1, 1, 1}, -1.f},       // negative size
      {{0, 0, 9}, {1, 1, 1}, nan},        // no size
      {{0, 0, 9}, {1, nan, 1}, 0.5f},     // no point
      {{0, 0, 9}, {3.5f, 0.5f, -0.5f}, 0.5f},
      {{0, 0, 9}, {0, 0, 0}, 100.f},      // wide: the root
  });
  std::vector<SpawnOctree::Node> out;
  SpawnTaskRays(&source, 0, source.rayCount()).spawn(out, {-4, -4, -4}, {4, 4, 4}, 8.f, 0.0);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].first, MortonCode::fromCoordinates(0, 0, 0, 3));
  EXPECT_EQ(out[1].first, MortonCode::fromCoordinates(7, 4, 3, 3));
  EXPECT_EQ(out[2].first, MortonCode{});
  EXPECT_EQ(out[1].second, (ScaleData{0.5f, 1}));
  EXPECT_EQ(out[2].second, (ScaleData{100.f, 1}));

  // A range of the source spawns only its own rays.
  out.clear();
  SpawnTaskRays(&source, 6, 7).spawn(out, {-4, -4, -4}, {4, 4, 4}, 8.f, 0.0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].first, MortonCode::fromCoordinates(7, 4, 3, 3));
}

class SphereSpawnTest : public testing::Test {
 protected:
  korvenda::test::TempDir dir;
  std::shared_ptr<Workspace> workspace = sphereScene::makeSphereWorkspace(dir.path().toStdString(), 3);
  const Eigen::Vector3f min{-2, -2, -2};
  const Eigen::Vector3f max{2, 2, 2};
  const float extent = 4.f;
};

TEST_F(SphereSpawnTest, EveryPixelSpawnsItsCell) {
  for (const double bias : {0.0, 1.0}) {
    std::vector<SpawnOctree::Node> out;
    testing::internal::CaptureStderr();
    SpawnTaskView(workspace.get(), 1, false, true).spawn(out, min, max, extent, bias);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // Walk the pixels in row order beside the output: each pixel of the sphere gives one cell
    // that holds its point, at the level whose cells are about three pixel radii wide.
    const Workspace::ViewInfo& info = workspace->views[1];
    auto view = makeSrcView(info);
    std::size_t n = 0;
    for (int j = 0; j < info.height; ++j)
      for (int i = 0; i < info.width; ++i) {
        const float d = sphereScene::sphereDepth(info, i, j);
        if (d == 0.f) continue;
        ASSERT_LT(n, out.size());
        const MortonCode& key = out[n].first;
        const Eigen::Vector3f X = view->unproject(Eigen::Vector2f(float(i), float(j)), d);
        const double r = 0.5 * d * (info.K.inverse() * Eigen::Vector3f(float(i), float(j), 1.f)).norm() / info.K(0, 0);
        EXPECT_NEAR(out[n].second.scale, r, 1e-4 * r);
        EXPECT_EQ(out[n].second.count, 1u);
        const double edge = extent / std::ldexp(1.0, key.level);
        const double allowed = 3 * r * std::ldexp(1.0, int(bias));
        EXPECT_LE(edge, allowed * (1 + 1e-5)) << "pixel " << i << "," << j;
        EXPECT_GT(2 * edge, allowed * (1 - 1e-5)) << "pixel " << i << "," << j;
        const auto c = key.coordinates();
        for (int a = 0; a < 3; ++a) {
          EXPECT_LE(min[a] + c[a] * edge, X[a] + 1e-5) << "pixel " << i << "," << j;
          EXPECT_GT(min[a] + (c[a] + 1) * edge, X[a] - 1e-5) << "pixel " << i << "," << j;
        }
        ++n;
      }
    EXPECT_EQ(n, out.size());
    EXPECT_GT(n, 100u);
  }
}

TEST_F(SphereSpawnTest, MaskAndBoxLimitTheSamples) {
  std::vector<SpawnOctree::Node> all, masked, halfBox;
  SpawnTaskView(workspace.get(), 0, false, false).spawn(all, min, max, extent, 0.0);
  // A mask of zeros hides every pixel of the filtered map.
  writeMapFile(workspace->maskPath(0, false), sphereScene::kWidth, sphereScene::kHeight, 1,
               std::vector<unsigned char>(sphereScene::kWidth * sphereScene::kHeight, 0).data());
  SpawnTaskView(workspace.get(), 0, false, true).spawn(masked, min, max, extent, 0.0);
  EXPECT_FALSE(all.empty());
  EXPECT_TRUE(masked.empty());
  // Only the points in front of the box's upper half in z remain.
  SpawnTaskView(workspace.get(), 0, false, false).spawn(halfBox, {-2, -2, 0.5f}, max, extent, 0.0);
  EXPECT_GT(halfBox.size(), 0u);
  EXPECT_LT(halfBox.size(), all.size());
}

TEST_F(SphereSpawnTest, AViewThatCannotBeLoadedAddsNothing) {
  std::remove(workspace->normalMapPath(2, false).c_str());
  SpawnTaskMultiView task({SpawnTaskView(workspace.get(), 2, false, true), SpawnTaskView(workspace.get(), 0, false, true)});
  std::vector<SpawnOctree::Node> out, alone;
  testing::internal::CaptureStderr();
  task.spawn(out, min, max, extent, 0.0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Failed to load view (" + workspace->depthMapPath(2, false, true) + ")\n");
  SpawnTaskView(workspace.get(), 0, false, true).spawn(alone, min, max, extent, 0.0);
  EXPECT_EQ(out, alone) << "the failing view adds nothing, the next one spawns as on its own";
}

}  // namespace
