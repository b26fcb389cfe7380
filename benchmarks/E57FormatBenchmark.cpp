// Writes and reads an E57 file of N points (double XYZ, colour, intensity):
// points per second and the peak resident memory.
// Run: korvenda_e57_benchmarks [--benchmark_filter=...]; KORVENDA_E57_BENCH_POINTS sets N (default 10 M).
#include "benchmarks/FormatBenchmarkSupport.h"
#include "io/formats/E57LoadSaveFormat.h"
#include "model/HolmvarenPointCloud.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

namespace {

std::size_t pointCount()
{
    const char *n = std::getenv("KORVENDA_E57_BENCH_POINTS");
    return n ? std::size_t(std::strtoull(n, nullptr, 10)) : 10000000u;
}

QString benchmarkFile() { return QDir::temp().filePath(QStringLiteral("korvenda_e57_bench.e57")); }

// The shared coloured cloud with one random intensity per point.
HolmvarenPointCloud::Ptr makeCloud(std::size_t n)
{
    auto cloud = korvenda::bench::makeColouredCloud(n);
    std::mt19937 random(11);
    cloud->intensities().resize(n);
    for (std::uint16_t &intensity : cloud->intensities())
        intensity = std::uint16_t(random());
    cloud->resetHistory();
    return cloud;
}

using korvenda::bench::optionsFor;
using korvenda::bench::peakMegabytes;

void BM_E57Write(benchmark::State &state)
{
    const std::size_t n = pointCount();
    const auto cloud = makeCloud(n);
    E57LoadSaveFormat format;
    for (auto _ : state) {
        LoadSaveOptions options = optionsFor(benchmarkFile());
        if (format.save(options, *cloud).code != 1)
            state.SkipWithError("save failed");
    }
    state.counters["points_per_s"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MB"] = peakMegabytes();
}

void BM_E57Read(benchmark::State &state)
{
    const std::size_t n = pointCount();
    if (!QFile::exists(benchmarkFile())) {
        E57LoadSaveFormat format;
        LoadSaveOptions options = optionsFor(benchmarkFile());
        format.save(options, *makeCloud(n));
    }
    E57LoadSaveFormat format;
    for (auto _ : state) {
        auto cloud = std::make_shared<HolmvarenPointCloud>();
        LoadSaveOptions options = optionsFor(benchmarkFile());
        if (format.load(options, cloud).code != 1 || cloud->points()->size() != n)
            state.SkipWithError("load failed");
    }
    state.counters["points_per_s"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MB"] = peakMegabytes();
}

} // namespace

BENCHMARK(BM_E57Write)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_E57Read)->Unit(benchmark::kMillisecond)->Iterations(1);
