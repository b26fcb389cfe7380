#include "benchmarks/FormatBenchmarkSupport.h"
#include "io/las/LasReader.h"
#include "io/las/LasWriter.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The LAZ file to write (BM_LazEncode) or decode (BM_LazDecode).
QString benchmarkFile()
{
    return korvenda::bench::benchmarkFile("KORVENDA_LAZ_BENCH_FILE", "korvenda_laz_benchmark.laz");
}

// Point i of an airborne-like strip of format 3: scan lines over smooth
// terrain, a few multiple returns, steady GPS times and smooth colours.
las::Point stripPoint(std::size_t i)
{
    las::Point p;
    const std::size_t line = i / 2000;
    const std::size_t along = i % 2000;
    p.x = static_cast<std::int32_t>(along * 37 + (line % 2) * 11);
    p.y = static_cast<std::int32_t>(line * 41 + along % 3);
    p.z = static_cast<std::int32_t>(20000 + 800 * std::sin(double(along) * 0.003) + 500 * std::cos(double(line) * 0.01) +
                                    double((i * 7919) % 23));
    p.intensity = static_cast<std::uint16_t>(200 + (i * 31) % 97);
    p.numberOfReturns = i % 11 == 0 ? 2 : 1;
    p.returnNumber = p.numberOfReturns == 2 && i % 2 ? 2 : 1;
    p.classification = (i / 50) % 5 == 0 ? 5 : 2;
    p.scanAngle = static_cast<std::int16_t>(int(along / 100) - 10);
    p.pointSourceId = static_cast<std::uint16_t>(1 + line / 50);
    p.gpsTime = 3.0e5 + double(i) * 1.0e-5;
    p.red = static_cast<std::uint16_t>(128 + 100 * std::sin(double(i) * 0.001)) << 8;
    p.green = static_cast<std::uint16_t>(p.red + ((i % 5) << 8));
    p.blue = static_cast<std::uint16_t>(90 << 8);
    return p;
}

// Compressing n points into a file (format 3, chunks of 50,000).
void BM_LazEncode(benchmark::State &state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string path = QFile::encodeName(benchmarkFile()).toStdString();
    las::Header header;
    header.pointFormat = 3;
    header.recordLength = 34;
    header.scale[0] = header.scale[1] = header.scale[2] = 0.01;
    for (auto _ : state) {
        std::FILE *file = std::fopen(path.c_str(), "wb");
        if (!file) {
            state.SkipWithError("cannot write the benchmark file");
            return;
        }
        las::FileWriter12 writer(header, true);
        std::string head = writer.head();
        std::fwrite(head.data(), 1, head.size(), file);
        for (std::size_t i = 0; i < n; ++i) {
            writer.add(stripPoint(i));
            std::vector<std::uint8_t> &bytes = writer.pending();
            if (bytes.size() >= (1u << 20)) {
                std::fwrite(bytes.data(), 1, bytes.size(), file);
                bytes.clear();
            }
        }
        writer.finish();
        std::fwrite(writer.pending().data(), 1, writer.pending().size(), file);
        writer.pending().clear();
        head = writer.head();
        std::fseek(file, 0, SEEK_SET);
        std::fwrite(head.data(), 1, head.size(), file);
        std::fclose(file);
    }
    state.counters["points_per_s"] =
        benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = korvenda::bench::peakMegabytes();
}

// Decoding every point of the file through the layer's reader.
void BM_LazDecode(benchmark::State &state)
{
    const std::string path = QFile::encodeName(benchmarkFile()).toStdString();
    std::uint64_t points = 0;
    for (auto _ : state) {
        try {
            las::Reader reader(path);
            las::Point p;
            std::int64_t sum = 0;
            while (reader.next(p)) {
                sum += p.x;
                ++points;
            }
            benchmark::DoNotOptimize(sum);
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    state.counters["points_per_s"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = korvenda::bench::peakMegabytes();
}

} // namespace

BENCHMARK(BM_LazEncode)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_LazDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

