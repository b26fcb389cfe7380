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
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->setOrigin({500000, 5000000, 300});
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-500.0f, 500.0f);
    std::vector<PointXYZRGBL> &points = *cloud->points();
    points.resize(n);
    for (PointXYZRGBL &point : points) {
        point.x = position(random);
        point.y = position(random);
        point.z = position(random) / 10;
        point.red = static_cast<std::uint8_t>(random());
        point.green = static_cast<std::uint8_t>(random());
        point.blue = static_cast<std::uint8_t>(random());
        point.normalZ = 1.0f;
    }
    cloud->resetHistory();
    cloud->setHasNormals(true);
    return cloud;
}

// KORVENDA_PLY_BENCH_FILE names the file (the peer script reads it afterwards).
QString benchmarkFile()
{
    const char *path = std::getenv("KORVENDA_PLY_BENCH_FILE");
    return path ? QString::fromLocal8Bit(path) : QDir::temp().filePath("korvenda_ply_benchmark.ply");
}

LoadSaveOptions optionsFor(const QString &path)
{
    LoadSaveOptions options;
    options.fileName = path;
    options.csHandler = std::make_shared<CsHandler>(CsHandler::defaultHandler());
    return options;
}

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
