// Writes and reads an E57 file of N points (double XYZ, colour, intensity):
// points per second and the peak resident memory.
// Run: korvenda_e57_benchmarks [--benchmark_filter=...]; KORVENDA_E57_BENCH_POINTS sets N (default 10 M).
#include "crs/CsHandler.h"
#include "io/formats/E57LoadSaveFormat.h"
#include "model/HolmvarenPointCloud.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <random>

namespace {

std::size_t pointCount()
{
    const char *n = std::getenv("KORVENDA_E57_BENCH_POINTS");
    return n ? std::size_t(std::strtoull(n, nullptr, 10)) : 10000000u;
}

QString benchmarkFile() { return QDir::temp().filePath(QStringLiteral("korvenda_e57_bench.e57")); }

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
        point.red = std::uint8_t(random());
        point.green = std::uint8_t(random());
        point.blue = std::uint8_t(random());
        cloud->intensities().push_back(std::uint16_t(random()));
    }
    cloud->resetHistory();
    return cloud;
}

LoadSaveOptions optionsFor(const QString &path)
{
    LoadSaveOptions options;
    options.fileName = path;
    options.csHandler = std::make_shared<CsHandler>(CsHandler::defaultHandler());
    return options;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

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
