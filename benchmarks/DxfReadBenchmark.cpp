// Reading a DXF drawing through the parser; the file comes from
// KORVENDA_DXF_BENCH_FILE (benchmarks/dxf_peer.sh writes one with ezdxf).
#include "io/dxf/DxfParser.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdlib>

static void BM_DxfParse(benchmark::State &state)
{
    const char *path = std::getenv("KORVENDA_DXF_BENCH_FILE");
    if (!path) {
        state.SkipWithError("KORVENDA_DXF_BENCH_FILE is not set");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        QFile file(QString::fromLocal8Bit(path));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            state.SkipWithError("cannot open the drawing");
            return;
        }
        Dxf::Parser parser(&file);
        if (!parser.parse(nullptr)) {
            state.SkipWithError("parse failed");
            return;
        }
        benchmark::DoNotOptimize(parser.lines.size() + parser.lwPolylines.size());
        bytes += file.size();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DxfParse)->Unit(benchmark::kMillisecond)->Iterations(1);
