// Saving and loading a project with one large point cloud as a ".Kvproject"
// (the older form, built whole in memory before it is written) and, for
// comparison, as a ".Kvp". Run one benchmark per process
// (--benchmark_filter=...) so that "rss_growth_MB", the growth of the peak
// resident set during the run, belongs to that benchmark alone;
// "peak_over_file" divides it by the file size; run a save before its
// load, which then reads the saved file. The point count is the
// argument (10 million by default; KORVENDA_BENCH_POINTS overrides it).
#include "benchmarks/FormatBenchmarkSupport.h"
#include "core/Approximator.h"
#include "model/HolmvarenProject.h"

#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr double MB = 1024.0 * 1024.0;

int64_t pointCount()
{
    const char *text = std::getenv("KORVENDA_BENCH_POINTS");
    return text ? std::atoll(text) : 10'000'000;
}

HolmvarenProject::Ptr makeProject(std::size_t points)
{
    HolmvarenProject::Ptr project = HolmvarenProject::create();
    HolmvarenPointCloud::Ptr cloud = korvenda::bench::makeColouredCloud(points);
    cloud->resetHistory();
    project->attachPointCloud(cloud, true);
    return project;
}

struct Progress
{
    Approximator::RunControl control;
    Approximator::Keys keys{control};
    Approximator::Proxy proxy{&keys};
};

QString projectFile(const char *suffix)
{
    return korvenda::bench::benchmarkFile("KORVENDA_BENCH_PROJECT", QStringLiteral("korvenda-bench.") + suffix);
}

void save(benchmark::State &state, const char *suffix)
{
    HolmvarenProject::Ptr project = makeProject(std::size_t(state.range(0)));
    const QString path = projectFile(suffix);
    const double before = korvenda::bench::peakMegabytes();
    for (auto _ : state) {
        Progress progress;
        project->writeFile(path, &progress.proxy);
    }
    const double file = double(QFileInfo(path).size()) / MB;
    const double growth = korvenda::bench::peakMegabytes() - before;
    state.counters["file_MB"] = file;
    state.counters["rss_growth_MB"] = growth;
    state.counters["peak_over_file"] = growth / file;
}

void load(benchmark::State &state, const char *suffix)
{
    // The file of the save benchmark when it ran before in another process.
    const QString path = projectFile(suffix);
    if (!QFileInfo::exists(path)) {
        HolmvarenProject::Ptr project = makeProject(std::size_t(state.range(0)));
        Progress progress;
        project->writeFile(path, &progress.proxy);
    }
    const double before = korvenda::bench::peakMegabytes();
    for (auto _ : state) {
        Progress progress;
        HolmvarenProject::Ptr project = HolmvarenProject::load(path, &progress.proxy);
        benchmark::DoNotOptimize(project->pointClouds().front()->storedCount());
    }
    const double file = double(QFileInfo(path).size()) / MB;
    const double growth = korvenda::bench::peakMegabytes() - before;
    state.counters["file_MB"] = file;
    state.counters["rss_growth_MB"] = growth;
    state.counters["peak_over_file"] = growth / file;
    QFile::remove(path);
}

void BM_SaveLegacyProject(benchmark::State &state) { save(state, "Kvproject"); }
void BM_LoadLegacyProject(benchmark::State &state) { load(state, "Kvproject"); }
void BM_SaveCurrentProject(benchmark::State &state) { save(state, "Kvp"); }
void BM_LoadCurrentProject(benchmark::State &state) { load(state, "Kvp"); }

BENCHMARK(BM_SaveLegacyProject)->Arg(pointCount())->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadLegacyProject)->Arg(pointCount())->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveCurrentProject)->Arg(pointCount())->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadCurrentProject)->Arg(pointCount())->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
