#include "benchmarks/FormatBenchmarkSupport.h"
#include "crs/CsHandler.h"
#include "io/formats/PLYLoadSaveFormat.h"
#include "model/HolmvarenPointCloud.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

namespace {

// A cloud of n points with colours and normals, far from the origin.
HolmvarenPointCloud::Ptr makeCloud(std::size_t n)
{
    auto cloud = korvenda::bench::makeColouredCloud(n);
    for (std::size_t i = 0; i < n; ++i)
        cloud->point(i).normalZ = 1.0f;
    cloud->resetHistory();
    cloud->setHasNormals(true);
    return cloud;
}

QString benchmarkFile()
{
    return korvenda::bench::benchmarkFile("KORVENDA_PLY_BENCH_FILE", "korvenda_ply_benchmark.ply");
}

using korvenda::bench::optionsFor;

void BM_PlyBinaryWrite(benchmark::State &state)
{
    const auto cloud = makeCloud(static_cast<std::size_t>(state.range(0)));
    PLYLoadSaveFormat<HolmvarenPointCloud> format;
    format.binary = true;
    LoadSaveOptions options = optionsFor(benchmarkFile());
    for (auto _ : state) {
        if (format.save(options, *cloud).code != 1)
            state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlyBinaryRead(benchmark::State &state)
{
    const QString path = benchmarkFile();
    {
        PLYLoadSaveFormat<HolmvarenPointCloud> format;
        format.binary = true;
        LoadSaveOptions options = optionsFor(path);
        format.save(options, *makeCloud(static_cast<std::size_t>(state.range(0))));
    }
    LoadSaveOptions options = optionsFor(path);
    for (auto _ : state) {
        auto cloud = std::make_shared<HolmvarenPointCloud>();
        if (PLYLoadSaveFormat<HolmvarenPointCloud>().load(options, cloud).code != 1)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(cloud->points()->data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_PlyBinaryWrite)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlyBinaryRead)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
