// Balancing, connectivity and key coding of the adaptive octree. The chunk size follows
// KORVENDA_OCTREE_BENCH_NODES (default 25,000,000 spawned cells, as one chunk of the fusion's
// chunked balancing) and the connectivity part KORVENDA_OCTREE_BENCH_VOXELS (default 5,000,000).
#include "nurvo/fusion/ConnectivityEnhancedLinearOctree.h"
#include "nurvo/fusion/LinearOctree.h"
#include "nurvo/fusion/ScaleData.h"
#include "nurvo/fusion/VoxelDataTGV.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

using ScaleOctree = LinearOctree<ScaleData, std::plus<ScaleData>>;

std::size_t envSize(const char* name, std::size_t fallback) {
  const char* v = std::getenv(name);
  return v ? std::strtoull(v, nullptr, 10) : fallback;
}

MortonCode cellAt(double x, double y, double z, int level) {
  const double cells = std::ldexp(1.0, level);
  auto c = [&](double v) { return static_cast<std::uint32_t>(std::min(cells - 1, std::max(0.0, v * cells))); };
  return MortonCode::fromCoordinates(c(x), c(y), c(z), static_cast<std::uint8_t>(level));
}

// Level of a sample as a camera near `focus` would ask for it: 16 within d0 of the focus, one
// level coarser each time the distance doubles, 10 at the coarsest. Each level then holds about
// the same number of surface cells, as in a real chunk.
int spawnLevel(double x, double y, double z, double d0) {
  const double d = std::sqrt((x - 0.5) * (x - 0.5) + (y - 0.5) * (y - 0.5) + (z - 0.8) * (z - 0.8));
  const int level = 16 - static_cast<int>(std::floor(std::log2(std::max(d, 1e-9) / d0)) + 1);
  return std::min(16, std::max(10, level));
}

// Spawned cells of a sphere shell (half) and a rolling terrain (half), levels 10 to 16, sorted
// and linear as the chunked balancing hands them over.
const ScaleOctree& chunk() {
  static ScaleOctree octree = [] {
    const std::size_t n = envSize("KORVENDA_OCTREE_BENCH_NODES", 25000000);
    const double d0 = std::sqrt(static_cast<double>(n) / 16 / (M_PI * std::ldexp(1.0, 32)));
    ScaleOctree o;
    o.nodes.reserve(n);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    for (std::size_t i = 0; i < n; ++i) {
      double x, y, z;
      if (i % 2 == 0) {
        const double t = 2 * M_PI * u(rng), p = std::acos(2 * u(rng) - 1);
        x = 0.5 + 0.3 * std::sin(p) * std::cos(t);
        y = 0.5 + 0.3 * std::sin(p) * std::sin(t);
        z = 0.5 + 0.3 * std::cos(p);
      } else {
        x = u(rng);
        y = u(rng);
        z = 0.2 + 0.05 * std::sin(12 * x) * std::cos(9 * y) + 0.01 * std::sin(80 * x + 50 * y);
      }
      o.nodes.push_back({cellAt(x, y, z, spawnLevel(x, y, z, d0)), {1.0f, 1}});
    }
    o.sortParallel();
    o.linearize();
    return o;
  }();
  return octree;
}

void reportPeak(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_BalanceParallel(benchmark::State& state) {
  const auto threads = static_cast<std::size_t>(state.range(0));
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  const ScaleOctree& input = chunk();
  std::size_t leaves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ScaleOctree o = input;
    state.ResumeTiming();
    o.balanceParallel(2, false, false, threads);
    leaves = o.nodes.size();
  }
  state.counters["input_nodes"] = static_cast<double>(input.nodes.size());
  state.counters["input_MB"] = static_cast<double>(input.nodes.size() * sizeof(ScaleOctree::Node)) / 1048576.0;
  state.counters["leaves"] = static_cast<double>(leaves);
  reportPeak(state);
}
BENCHMARK(BM_BalanceParallel)->Arg(1)->Arg(2)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConnectivityParallel(benchmark::State& state) {
  const auto threads = static_cast<std::size_t>(state.range(0));
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  static ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<VoxelDataTGV>> part = [] {
    const std::size_t want = envSize("KORVENDA_OCTREE_BENCH_VOXELS", 5000000);
    // Leaves of a balanced shell: set A the first 90 %, set B the rest.
    LinearOctree<int, std::plus<int>> tree;
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(0, 1);
    for (std::size_t i = 0; i < want; ++i) {
      const double t = 2 * M_PI * u(rng), p = std::acos(2 * u(rng) - 1);
      tree.nodes.push_back({cellAt(0.5 + 0.3 * std::sin(p) * std::cos(t), 0.5 + 0.3 * std::sin(p) * std::sin(t),
                                   0.5 + 0.3 * std::cos(p), 11),
                            1});
    }
    tree.balanceParallel(2, true, true, 8);
    ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<VoxelDataTGV>> o;
    const std::size_t n = std::min(want, tree.nodes.size());
    o.voxels.resize(n);
    for (std::size_t i = 0; i < n; ++i) o.voxels[i].key = tree.nodes[i].first;
    o.setASize = n * 9 / 10;
    return o;
  }();
  for (auto _ : state) part.calculateConnectivityParallel();
  state.counters["voxels"] = static_cast<double>(part.voxels.size());
  state.counters["voxels_per_s"] =
      benchmark::Counter(static_cast<double>(part.voxels.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ConnectivityParallel)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MortonEncode(benchmark::State& state) {
  std::uint32_t x = 12345, y = 67890, z = 424242;
  for (auto _ : state) {
    benchmark::DoNotOptimize(MortonCode::fromCoordinates(x, y, z, 24));
    x += 7;
    y += 13;
    z += 3;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MortonEncode);

void BM_MortonDecode(benchmark::State& state) {
  MortonCode code = MortonCode::fromCoordinates(12345, 67890, 424242, 24);
  for (auto _ : state) {
    benchmark::DoNotOptimize(code.coordinates());
    code.bits[2] += 0x49;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MortonDecode);

}  // namespace
