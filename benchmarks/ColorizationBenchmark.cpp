// Mesh and cloud colouring from 18 rendered 1600 x 1200 JPEG views of a flat
// coloured ground: wall time by thread count, peak resident memory.
#include <tbb/task_arena.h>

#include "core/Approximator.h"
#include "mesh/CloudColorizer.h"
#include "mesh/ViewMeshColorizer.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"
#include "tests/mesh/ColoringScene.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <string>

namespace {

using korvenda::test::ColoringScene;
using korvenda::test::Rgb8;

constexpr int kSide = 400; // vertices per side at 0.5 units: 160,000 vertices

ColoringScene &scene()
{
    static ColoringScene *s = [] {
        auto *made = new ColoringScene(1600, 1200);
        made->addEighteenViews([](double x, double y) {
            return Rgb8{int(128 + 100 * std::sin(x * 0.3)), int(128 + 100 * std::cos(y * 0.2)),
                        int(std::fmod(std::fabs(x + y), 256.0))};
        });
        return made;
    }();
    return *s;
}

template <typename Cloud>
std::shared_ptr<Cloud> ground(bool triangulate)
{
    auto cloud = std::make_shared<Cloud>();
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            PointXYZRGBL p;
            p.x = 0.5f * float(x);
            p.y = 0.5f * float(y);
            cloud->addPoint(p, false);
        }
    cloud->resetHistory();
    if constexpr (std::is_same_v<Cloud, HolmvarenMesh>)
        if (triangulate)
            for (std::uint32_t y = 0; y + 1 < kSide; ++y)
                for (std::uint32_t x = 0; x + 1 < kSide; ++x) {
                    const std::uint32_t a = y * kSide + x;
                    cloud->triangles().push_back({a, a + 1, a + kSide});
                    cloud->triangles().push_back({a + 1, a + kSide + 1, a + kSide});
                }
    return cloud;
}

double peakRssMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

void BM_MeshColorize(benchmark::State &state)
{
    ColoringScene &s = scene();
    auto mesh = ground<HolmvarenMesh>(true);
    tbb::task_arena arena(int(state.range(0)));
    for (auto _ : state)
        arena.execute([&] { ViewMeshColorizer(mesh.get(), &s.imageSet).run(nullptr); });
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

void BM_CloudColorize(benchmark::State &state)
{
    ColoringScene &s = scene();
    auto cloud = ground<HolmvarenPointCloud>(false);
    tbb::task_arena arena(int(state.range(0)));
    for (auto _ : state)
        arena.execute([&] {
            Approximator::Run run;
            CloudColorizer(cloud.get(), &s.imageSet).run(run.root());
        });
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

} // namespace

BENCHMARK(BM_MeshColorize)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CloudColorize)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
