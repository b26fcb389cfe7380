// Decoding a 16384 x 16384 orthophoto kept as 256 compressed tiles. The
// counters show the decoded pixel rate and the largest image held at once,
// which is one tile, never the whole orthophoto.
#include "camera/CompressedRgbaImageContainer.h"
#include "camera/UncompressedImageContainer.h"
#include "model/BlankOrthophoto.h"

#include <algorithm>
#include <atomic>

#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

constexpr int Side = 16384;
constexpr int TileSide = 1024;

// Tiles painted with a gradient and a grid, so the JPEG data is not trivial.
const HolmvarenDOF::Ptr &orthophoto()
{
    static HolmvarenDOF::Ptr shared = [] {
        OrthophotoWorldInfo info;
        info.scale = {0.02, -0.02};
        HolmvarenDOF::Ptr dof = createBlankOrthophoto<UncompressedImageContainer>(QSize(Side, Side), TileSide, info,
                                                                                  QImage::Format_ARGB32);
        for (HolmvarenDOF::Subimage &tile : dof->subimages()) {
            QImage image = tile.container->image();
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, TileSide, TileSide);
            gradient.setColorAt(0, QColor(tile.offset.x() % 256, 90, 40));
            gradient.setColorAt(1, QColor(30, tile.offset.y() % 256, 200, 180));
            painter.fillRect(image.rect(), gradient);
            for (int i = 0; i < TileSide; i += 64)
                painter.drawLine(i, 0, TileSide - i, TileSide);
            painter.end();
            tile.container = std::make_unique<CompressedRgbaImageContainer>(image);
        }
        return dof;
    }();
    return shared;
}

void BM_DecodeOrthophotoTiles(benchmark::State &state)
{
    const HolmvarenDOF::Ptr &dof = orthophoto();
    std::atomic<long long> largest{0};
    const auto measure = [&](const HolmvarenDOF::Subimage *, const QImage &image) {
        const long long bytes = image.sizeInBytes();
        long long seen = largest.load();
        while (bytes > seen && !largest.compare_exchange_weak(seen, bytes)) {
        }
    };
    for (auto _ : state) {
        const auto failures = HolmvarenDOF::Subimage::parallelDecode(dof->subimages(), measure);
        benchmark::DoNotOptimize(failures.size());
    }
    state.counters["pixels/s"] =
        benchmark::Counter(double(Side) * Side * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["largest_image_MiB"] = double(largest.load()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_DecodeOrthophotoTiles)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
