// Integration of a sphere seen by 24 rendered depth maps: after the votes and the TV or TGV
// optimisation, the zero crossing between opposite-signed face neighbours lies on the sphere.
#include "nurvo/fusion/LinearOctree.h"
#include "nurvo/integration/AdaptiveRangeImageIntegrationTGV.h"
#include "nurvo/integration/AdaptiveRangeImageIntegrationTV.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

constexpr float kRadius = 1.f;
constexpr int kFinest = 6;        // cells of 4 / 64 = 0.0625
constexpr float kRootSize = 4.f;  // the cube [-2, 2]^3
const Eigen::Vector3f kOrigin(-2.f, -2.f, -2.f);
constexpr float kEdge = kRootSize / float(1 << kFinest);

// The finest cells within three cells of the sphere, completed and 2:1 balanced across faces.
std::vector<MortonCode> sphereCells() {
  LinearOctree<int, std::plus<int>> octree;
  const std::uint32_t n = 1u << kFinest;
  for (std::uint32_t x = 0; x < n; ++x)
    for (std::uint32_t y = 0; y < n; ++y)
      for (std::uint32_t z = 0; z < n; ++z) {
        const MortonCode key = MortonCode::fromCoordinates(x, y, z, kFinest);
        if (std::fabs(voxelCentre(key, kRootSize, kOrigin).norm() - kRadius) <= 3.f * kEdge)
          octree.nodes.emplace_back(key, 1);
      }
  octree.balance(2, true, true);
  std::vector<MortonCode> keys;
  for (const auto& node : octree.nodes) keys.push_back(node.first);
  return keys;
}

// Depth maps of the sphere from 24 cameras spread over a sphere of radius 4 around it.
std::vector<std::shared_ptr<SrcView>> sphereViews(float noise) {
  std::mt19937 random(7);
  std::normal_distribution<float> gauss(0.f, noise > 0 ? noise : 1.f);
  std::vector<std::shared_ptr<SrcView>> views;
  const int count = 24;
  for (int i = 0; i < count; ++i) {
    // Fibonacci directions.
    const float z = 1.f - 2.f * (float(i) + 0.5f) / float(count);
    const float phi = float(i) * 2.39996323f;
    const Eigen::Vector3f dir(std::sqrt(1 - z * z) * std::cos(phi), std::sqrt(1 - z * z) * std::sin(phi), z);
    Workspace::ViewInfo info;
    info.width = 120;
    info.height = 100;
    info.K << 100, 0, 60, 0, 100, 50, 0, 0, 1;
    info.C = 4.f * dir;
    const Eigen::Vector3f axis = -dir;
    const Eigen::Vector3f up = std::fabs(axis.z()) < 0.9f ? Eigen::Vector3f::UnitZ() : Eigen::Vector3f::UnitX();
    const Eigen::Vector3f xAxis = up.cross(axis).normalized();
    info.R.row(0) = xAxis;
    info.R.row(1) = axis.cross(xAxis);
    info.R.row(2) = axis;
    auto view = makeWorldSrcView(info);
    view->depth.resize(info.width, info.height, true, 0.f);
    for (int v = 0; v < info.height; ++v)
      for (int u = 0; u < info.width; ++u) {
        const Eigen::Vector3f ray = info.R.transpose() * (view->Kinv * Eigen::Vector3f(float(u), float(v), 1.f));
        // |C + t ray| = radius, the nearer root.
        const float a = ray.squaredNorm(), b = 2.f * ray.dot(info.C), c = info.C.squaredNorm() - kRadius * kRadius;
        const float disc = b * b - 4 * a * c;
        if (disc < 0) continue;
        const float t = (-b - std::sqrt(disc)) / (2 * a);
        view->depth(v, u) = t + (noise > 0 ? gauss(random) : 0.f);
      }
    views.push_back(view);
  }
  return views;
}

template <typename Octree>
Octree votedOctree(const std::vector<MortonCode>& keys) {
  Octree octree;
  octree.voxels.resize(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::memset(&octree.voxels[i], 0, sizeof(octree.voxels[i]));
    octree.voxels[i].key = keys[i];
  }
  octree.setASize = keys.size();
  return octree;
}

// Largest distance from the sphere of the zero crossings between opposite-signed finest face
// neighbours, in finest cells, and the number of crossings.
template <typename Octree>
std::pair<float, int> crossingError(const Octree& octree) {
  float worst = 0.f;
  int crossings = 0;
  for (std::size_t i = 0; i < octree.voxels.size(); ++i) {
    const auto& a = octree.voxels[i];
    if (a.key.level != kFinest) continue;
    for (int face = 1; face < 6; face += 2) {
      const std::uint32_t j = a.neighbors[face][0];
      if (j == VoxelCell::emptySlot || a.neighbors[face][1] != VoxelCell::emptySlot) continue;
      const auto& b = octree.voxels[j];
      if (b.key.level != kFinest || (a.value < 0) == (b.value < 0)) continue;
      const Eigen::Vector3f ca = voxelCentre(a.key, kRootSize, kOrigin), cb = voxelCentre(b.key, kRootSize, kOrigin);
      const Eigen::Vector3f x = ca + (cb - ca) * (a.value / (a.value - b.value));
      worst = std::max(worst, std::fabs(x.norm() - kRadius) / kEdge);
      ++crossings;
    }
  }
  return {worst, crossings};
}

template <typename Integration>
void voteAndPrepare(Integration& integration, typename Integration::Octree& octree,
                    const std::vector<std::shared_ptr<SrcView>>& views) {
  for (const auto& view : views) integration.integrate(*view, DepthSamplerGauss(*view));
  integration.applyWeightsToBins();
  octree.calculateConnectivityParallel();
  integration.initialize();
}

TEST(SphereIntegrationTest, TVAndTGVPlaceTheSurface) {
  const std::vector<MortonCode> keys = sphereCells();
  const auto exact = sphereViews(0.f);

  auto tvOctree = votedOctree<AdaptiveRangeImageIntegrationTV::Octree>(keys);
  AdaptiveRangeImageIntegrationTV tv(kOrigin, tvOctree, kRootSize);
  voteAndPrepare(tv, tvOctree, exact);
  tv.options.iterations = 200;
  tv.optimize([] {}, 0);
  const auto [tvError, tvCrossings] = crossingError(tvOctree);
  EXPECT_GT(tvCrossings, 1000);
  EXPECT_LE(tvError, 0.5f) << "TV";

  for (float noise : {0.f, 0.5f * kEdge}) {
    const auto views = noise > 0 ? sphereViews(noise) : exact;
    auto octree = votedOctree<AdaptiveRangeImageIntegrationTGV::Octree>(keys);
    AdaptiveRangeImageIntegrationTGV tgv(kOrigin, octree, kRootSize);
    voteAndPrepare(tgv, octree, views);
    tgv.options.iterations = 300;
    testing::internal::CaptureStdout();
    tgv.optimize([] {}, 0);
    testing::internal::GetCapturedStdout();
    const auto [error, crossings] = crossingError(octree);
    EXPECT_GT(crossings, 1000) << noise;
    EXPECT_LE(error, 0.5f) << "TGV, depth noise " << noise;
  }
}

// The early stop compares a residual summed over all voxels: its sum must not depend on how
// the voxels are shared among threads, or the stopping iteration and the values would.
TEST(SphereIntegrationTest, TGVEarlyStopIsThreadIndependent) {
  const std::vector<MortonCode> keys = sphereCells();
  const auto views = sphereViews(0.5f * kEdge);
  std::vector<std::vector<float>> values;
  for (const int threads : {1, 8}) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
    auto octree = votedOctree<AdaptiveRangeImageIntegrationTGV::Octree>(keys);
    AdaptiveRangeImageIntegrationTGV tgv(kOrigin, octree, kRootSize);
    voteAndPrepare(tgv, octree, views);
    tgv.options.iterations = 120;
    tgv.tolerance = 2e-4f;
    testing::internal::CaptureStdout();
    tgv.optimize([] {}, 1);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Converged at iteration"), std::string::npos) << "the tolerance stops the run early";
    values.emplace_back();
    for (const auto& voxel : octree.voxels) {
      values.back().push_back(voxel.value);
      for (int c = 0; c < 3; ++c) values.back().push_back(float(voxel.r[c]));
    }
  }
  ASSERT_EQ(values[0].size(), values[1].size());
  EXPECT_EQ(std::memcmp(values[0].data(), values[1].data(), values[0].size() * sizeof(float)), 0)
      << "1 and 8 threads give the same values";
}

}  // namespace
