#include "benchmarks/FormatBenchmarkSupport.h"
#include "crs/CsHandler.h"
#include "io/formats/LASLoadSaveFormat.h"
#include "io/las/LasReader.h"
#include "model/HolmvarenPointCloud.h"

#include <QDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

namespace {

// A cloud of n points with colours and GPS times (written as format 3).
HolmvarenPointCloud::Ptr makeCloud(std::size_t n)
{
    auto cloud = korvenda::bench::makeColouredCloud(n);
    cloud->gpsTimes().resize(n);
    for (std::size_t i = 0; i < n; ++i)
        cloud->gpsTimes()[i] = 1e9 + double(i) * 1e-5;
    cloud->resetHistory();
    return cloud;
}

QString benchmarkFile()
{
    return korvenda::bench::benchmarkFile("KORVENDA_LAS_BENCH_FILE", "korvenda_las_benchmark.las");
}

using korvenda::bench::optionsFor;

void reportPeak(benchmark::State &state)
{
    state.counters["peak_MB"] = korvenda::bench::peakMegabytes();
}

void BM_LasWrite(benchmark::State &state)
{
    const auto cloud = makeCloud(static_cast<std::size_t>(state.range(0)));
    LASLoadSaveFormat format;
    LoadSaveOptions options = optionsFor(benchmarkFile());
    for (auto _ : state) {
        if (format.save(options, *cloud).code != 1)
            state.SkipWithError("save failed");
    }
    state.counters["points_per_s"] = benchmark::Counter(double(state.range(0)) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    reportPeak(state);
}

// The whole load into a cloud (origin, lists, colours).
void BM_LasRead(benchmark::State &state)
{
    LASLoadSaveFormat format;
    LoadSaveOptions options = optionsFor(benchmarkFile());
    for (auto _ : state) {
        auto cloud = std::make_shared<HolmvarenPointCloud>();
        const bool loaded = format.load(options, cloud).code == 1;
        cloud->resetHistory();
        if (!loaded || cloud->size() != std::size_t(state.range(0)))
            state.SkipWithError("load failed");
    }
    state.counters["points_per_s"] = benchmark::Counter(double(state.range(0)) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    reportPeak(state);
}

// The las layer alone: records decoded one by one.
void BM_LasLayerRead(benchmark::State &state)
{
    const std::string path = benchmarkFile().toStdString();
    for (auto _ : state) {
        las::Reader reader(path);
        las::Point point;
        std::int64_t sum = 0;
        while (reader.next(point))
            sum += point.x;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["points_per_s"] = benchmark::Counter(double(state.range(0)) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    reportPeak(state);
}

} // namespace

// Write first: the reads use its file.
BENCHMARK(BM_LasWrite)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LasRead)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LasLayerRead)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(2);
