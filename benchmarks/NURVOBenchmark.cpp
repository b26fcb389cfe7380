// One NURVO::run of a reference view with 17 sources at the stage options, on
// the synthetic plane with a box, at draft (250 x 187) and medium (1414 x 1060)
// size (and half the medium size on each side, where the medium run is too
// long for the machine), for 1, 2 and 8 OpenMP threads. process_cpu_s is the
// CPU time of all threads: on a busy machine it shows the parallel overhead
// when the wall time cannot show the speed-up. The scene is rendered and loaded
// through the workspace's files before the timed run.
#include "nurvo/NURVO.h"

#include "tests/nurvo/SceneOptions.h"
#include "tests/nurvo/SyntheticBoxScene.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <omp.h>

#include <sys/resource.h>

#include <fstream>
#include <string>

namespace {

long peakResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Returns the user and system time of the whole process, in seconds.
double processCpuSeconds()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

void BM_NurvoRun(benchmark::State &state)
{
    const int width = int(state.range(0)), height = int(state.range(1)), threads = int(state.range(2));
    const int sources = 17;
    QTemporaryDir folder;
    korvenda::test::BoxScene scene(width, height, sources, folder.path());
    korvenda::test::LoadedViews views;
    if (!korvenda::test::loadViews(scene.workspace, views)) {
        state.SkipWithError("the rendered scene could not be loaded");
        return;
    }
    const NURVO::Options options = korvenda::test::sceneOptions(scene.workspace, NURVO::Options().iterations);
    const int previous = omp_get_max_threads();
    omp_set_num_threads(threads);
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        NURVO solver(views.ref, views.sources, options);
        benchmark::DoNotOptimize(solver.run());
    }
    omp_set_num_threads(previous);
    state.counters["process_cpu_s"] = (processCpuSeconds() - cpuBefore) / double(state.iterations());
    state.counters["pixels"] = double(width) * height;
    state.counters["peak_MB"] = double(peakResidentKilobytes()) / 1024.0;
    state.counters["model_bytes_per_pixel"] = 28.0 + 16.0 * sources;
}

BENCHMARK(BM_NurvoRun)
    ->Args({250, 187, 1})
    ->Args({250, 187, 2})
    ->Args({250, 187, 8})
    ->Args({707, 530, 8})
    ->Args({1414, 1060, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
