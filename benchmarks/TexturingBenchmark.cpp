// The texturing steps after view selection on 18 rendered 1600 x 1200 JPEG
// views of a textured ground and a 200 x 200 vertex grid (79,202 faces):
// seconds per step (patches, colour adjustment, atlas layout, patch
// extraction, atlas building) by thread count, atlas pixels and peak
// resident memory; and S3TC compression throughput of a 4096 x 4096 atlas.
#include <tbb/task_arena.h>

#include "mesh/MeshTexturizerPrivate.h"

#include "benchmarks/RunSupport.h"
#include "benchmarks/TexturingBenchmarkSupport.h"
#include "mesh/TextureCompression.h"
#include "model/HolmvarenMesh.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <sstream>

namespace {

HolmvarenMesh &mesh()
{
    static const HolmvarenMesh::Ptr m = korvenda::test::groundGridMesh(200, 1.0f);
    return *m;
}

MeshTexturizer::Private texturizer()
{
    return texturingSteps(mesh());
}

using Quiet = QuietStdout;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TexturingAfterViewSelection(benchmark::State &state)
{
    const MeshTexturizer::Private t = texturizer();
    static const auto adjacency = texturizer().calculateAdjecentFaces(nullptr);
    static const auto labels = [] {
        Quiet quiet;
        return texturizer().calculateFaceLabels(adjacency, true, nullptr);
    }();
    tbb::task_arena arena(int(state.range(0)));
    double patchesS = 0, adjustS = 0, layoutS = 0, extractS = 0, buildS = 0, atlasPixels = 0;
    for (auto _ : state) {
        Quiet quiet;
        arena.execute([&] {
            auto start = std::chrono::steady_clock::now();
            const auto patches = t.getPatches(adjacency, labels, nullptr);
            patchesS = secondsSince(start);
            start = std::chrono::steady_clock::now();
            const ColorAdjustments adjustments = t.calculateGlobalColorAdjustments(patches, nullptr);
            adjustS = secondsSince(start);
            start = std::chrono::steady_clock::now();
            const auto atlases = t.calculateTextureAtlasData(patches, 10, 16384, 16384, nullptr);
            layoutS = secondsSince(start);
            start = std::chrono::steady_clock::now();
            const auto texturePatches = t.extractTexturePatches(patches, &adjustments, 10, nullptr);
            extractS = secondsSince(start);
            start = std::chrono::steady_clock::now();
            t.buildTextureAtlases(patches, texturePatches, atlases, nullptr);
            buildS = secondsSince(start);
            atlasPixels = 0;
            for (const auto &a : atlases)
                atlasPixels += double(a.width) * double(a.height);
        });
    }
    state.counters["faces"] = double(mesh().triangles().size());
    state.counters["patches_s"] = patchesS;
    state.counters["adjust_s"] = adjustS;
    state.counters["layout_s"] = layoutS;
    state.counters["extract_s"] = extractS;
    state.counters["build_s"] = buildS;
    state.counters["atlas_Mpx"] = atlasPixels / 1e6;
    state.counters["peak_rss_MiB"] = peakMegabytes();
}
BENCHMARK(BM_TexturingAfterViewSelection)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_CompressTextureImage(benchmark::State &state)
{
    QImage image(4096, 4096, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgb((x * 7 + y) & 255, (x ^ y) & 255, int(128 + 100 * std::sin(0.01 * (x + 2 * y))));
    }
    tbb::task_arena arena(int(state.range(0)));
    for (auto _ : state)
        arena.execute([&] { benchmark::DoNotOptimize(CompressTextureImage(image)); });
    state.counters["Mpx_per_s"] =
        benchmark::Counter(double(image.width()) * image.height() / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CompressTextureImage)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
