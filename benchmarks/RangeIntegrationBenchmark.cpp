// CPU range-image integration on the synthetic plane with a box: the depth-map votes of 18
// draft views (250 x 187) on a ring 6 m above the box into a uniform octree of 128^3 = 2.1 M
// voxels (voxel-view updates per second), and one TGV iteration on a 64^3 grid, reported per
// million voxels. Threads are limited with tbb::global_control (1, 2 and 8).
#include "nurvo/integration/AdaptiveRangeImageIntegrationTGV.h"
#include "tools/synthetic/Presets.h"
#include "tools/synthetic/Render.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

using Octree = AdaptiveRangeImageIntegrationTGV::Octree;
const Eigen::Vector3f kOrigin(-2.f, -2.f, -1.f);
constexpr float kRootSize = 4.f;

const std::vector<std::shared_ptr<SrcView>>& ringViews() {
  static const std::vector<std::shared_ptr<SrcView>> views = [] {
    const synthetic::World world = synthetic::planeWithBox();
    const int width = 250, height = 187, count = 18;
    const synthetic::Intrinsics camera =
        synthetic::Intrinsics::make(synthetic::CameraType::Pinhole, width, height, 1.0 * width);
    synthetic::RenderOptions options;
    options.depth = true;
    options.supersampling = 1;
    std::vector<std::shared_ptr<SrcView>> out;
    for (int i = 0; i < count; ++i) {
      synthetic::Pose pose;
      const double angle = 2.0 * M_PI * i / count;
      pose.centre = Eigen::Vector3d(0.2, -0.1, 6.0) + 1.6 * Eigen::Vector3d(std::cos(angle), std::sin(angle), 0.0);
      const Eigen::Vector3d z = (Eigen::Vector3d(0.0, 0.0, 0.4) - pose.centre).normalized();
      const Eigen::Vector3d x = Eigen::Vector3d(0.0, 1.0, 0.0).cross(z).normalized() * -1.0;
      pose.rotation.row(0) = x;
      pose.rotation.row(1) = z.cross(x);
      pose.rotation.row(2) = z;
      const synthetic::RenderedView rendered = synthetic::render(world, camera, pose, options);
      Workspace::ViewInfo info;
      info.width = width;
      info.height = height;
      info.K << float(camera.parameters[0]), 0.f, float(camera.parameters[1]), 0.f, float(camera.parameters[0]),
          float(camera.parameters[2]), 0.f, 0.f, 1.f;
      info.R = pose.rotation.cast<float>();
      info.C = pose.centre.cast<float>();
      auto view = makeWorldSrcView(info);
      view->depth.resize(width, height);
      std::memcpy(view->depth.data(), rendered.depth.data(), rendered.depth.size() * sizeof(float));
      out.push_back(view);
    }
    return out;
  }();
  return views;
}

Octree uniformGrid(int level) {
  const std::uint32_t n = 1u << level;
  Octree octree;
  octree.voxels.resize(std::size_t(n) * n * n);
  std::size_t i = 0;
  for (std::uint32_t x = 0; x < n; ++x)
    for (std::uint32_t y = 0; y < n; ++y)
      for (std::uint32_t z = 0; z < n; ++z) {
        std::memset(&octree.voxels[i], 0, sizeof(octree.voxels[i]));
        octree.voxels[i++].key = MortonCode::fromCoordinates(x, y, z, std::uint8_t(level));
      }
  std::sort(octree.voxels.begin(), octree.voxels.end(),
            [](const auto& a, const auto& b) { return a.key < b.key; });
  octree.setASize = octree.voxels.size();
  return octree;
}

void BM_DepthMapVotes(benchmark::State& state) {
  const tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
  const auto& views = ringViews();
  Octree octree = uniformGrid(7);
  AdaptiveRangeImageIntegrationTGV integration(kOrigin, octree, kRootSize);
  for (auto _ : state)
    for (const auto& view : views) integration.integrate(*view, DepthSamplerGauss(*view));
  std::size_t voted = 0;
  for (auto& voxel : octree.voxels) voted += voxel.nodeData().values[10] != 0;
  state.counters["voxels"] = double(octree.voxels.size());
  state.counters["voxels_seen"] = double(voted);
  state.counters["updates_per_s"] = benchmark::Counter(double(octree.voxels.size() * views.size()),
                                                       benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TGVIteration(benchmark::State& state) {
  const tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
  const auto& views = ringViews();
  Octree octree = uniformGrid(6);
  AdaptiveRangeImageIntegrationTGV integration(kOrigin, octree, kRootSize);
  for (const auto& view : views) integration.integrate(*view, DepthSamplerGauss(*view));
  integration.applyWeightsToBins();
  octree.calculateConnectivityParallel();
  integration.initialize();
  integration.options.iterations = 10;
  std::streambuf* const saved = std::cout.rdbuf();
  std::ostringstream sink;
  std::cout.rdbuf(sink.rdbuf());
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    integration.optimize([] {}, 1);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::cout.rdbuf(saved);
  const double iterations = double(state.iterations()) * double(integration.options.iterations);
  state.counters["voxels"] = double(octree.voxels.size());
  state.counters["ms_per_iteration_per_M_voxels"] = seconds * 1e3 / iterations / (double(octree.voxels.size()) / 1e6);
}

BENCHMARK(BM_DepthMapVotes)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TGVIteration)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
