// TGV iterations per second: the GPU integration on one store against the CPU solver on the
// same octree (a cube of same-level voxels, side from KORVENDA_TGV_SIDE, default 216 = 10 M
// voxels). The GPU case skips without a CUDA device.
#include "nurvo/cuda/adaptive_range_image_integration_gpu.h"
#include "nurvo/cuda/adaptive_voxel_grid_gpu_transfer.h"
#include "nurvo/integration/AdaptiveRangeImageIntegrationTGV.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

namespace {

using Octree = AdaptiveRangeImageIntegrationTGV::Octree;

int side()
{
    const char *text = std::getenv("KORVENDA_TGV_SIDE");
    return text ? std::max(2, std::atoi(text)) : 216;
}

// side^3 cells of one level with votes from a plane through the cube, neighbours computed.
const Octree &cube()
{
    static const Octree octree = [] {
        const int n = side();
        int level = 0;
        while ((1 << level) < n)
            ++level;
        Octree o;
        o.voxels.resize(std::size_t(n) * n * n);
        std::size_t i = 0;
        for (int x = 0; x < n; ++x)
            for (int y = 0; y < n; ++y)
                for (int z = 0; z < n; ++z, ++i) {
                    auto &v = o.voxels[i];
                    std::memset(static_cast<void *>(&v), 0, sizeof v);
                    v.key = MortonCode::fromCoordinates(x, y, z, std::uint8_t(level));
                    v.bins[nurvo::cuda::binOfDistance(float(z - n / 2) / 3.f)] = 3;
                }
        std::sort(o.voxels.begin(), o.voxels.end(), [](const auto &a, const auto &b) { return a.key < b.key; });
        o.setASize = o.voxels.size();
        o.calculateConnectivityParallel();
        return o;
    }();
    return octree;
}

// Silences the solvers' per-iteration prints while a case runs.
struct QuietStdout
{
    QuietStdout() : old(std::cout.rdbuf(sink.rdbuf())) {}
    ~QuietStdout() { std::cout.rdbuf(old); }
    std::ostringstream sink;
    std::streambuf *old;
};

void BM_CpuTgv(benchmark::State &state)
{
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
    Octree octree = cube();
    AdaptiveRangeImageIntegrationTGV cpu(Eigen::Vector3f::Zero(), octree, 1.f);
    cpu.initialize();
    cpu.tolerance = -1.f;
    cpu.options.iterations = 10;
    QuietStdout quiet;
    for (auto _ : state)
        cpu.optimize([] {}, 0);
    state.counters["iterations/s"] = benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["voxels"] = double(octree.voxels.size());
}

void BM_GpuTgv(benchmark::State &state)
{
    using namespace nurvo::cuda;
    try {
        std::vector<AdaptiveVoxelDataGPU<10>> sets;
        sets.emplace_back(static_cast<std::uint32_t>(cube().voxels.size()));
        sets[0].device = 0;
        sets[0].initialize();
        using Transfer = AdaptiveVoxelDataGPU<10>::Transfer;
        sets[0].upload<Transfer::Coordinates | Transfer::Levels | Transfer::Scales>(cube());
        sets[0].upload<Transfer::Neighbors>(cube());
        sets[0].upload<Transfer::Values | Transfer::P | Transfer::R | Transfer::Q>(cube());
        AdaptiveRangeImageIntegrationGPU gpu(sets);
        gpu.iterations = 100;
        QuietStdout quiet;
        for (auto _ : state)
            gpu.optimize(false);
        state.counters["iterations/s"] = benchmark::Counter(100.0 * state.iterations(), benchmark::Counter::kIsRate);
    } catch (const CudaException &error) {
        state.SkipWithError((std::string("no usable CUDA device: ") + error.what()).c_str());
    }
}

} // namespace

BENCHMARK(BM_CpuTgv)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GpuTgv)->Unit(benchmark::kMillisecond)->UseRealTime();
