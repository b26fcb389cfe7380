// Writes one synthetic orthophoto of W x H pixels (16384-pixel tiles holding
// a colour pattern, stored compressed as the project stores them) to FILE and
// prints the seconds of the save, the peak resident memory before the save
// (the orthophoto itself) and after it, and the size of one band of decoded
// tiles. The format follows the suffix (.tif, .png, .jpg).
// Usage: korvenda_raster_write_run FILE W H [THREADS]
#include "crs/CsHandler.h"
#include "io/raster/RasterFormats.h"
#include "model/DofManipulation.h"
#include "model/HolmvarenDOF.h"
#include "model/LoadSaveCalls.h"

#include <QCoreApplication>
#include <QImage>

#include <tbb/global_control.h>

#include <omp.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

QImage pattern(const QRect &rect)
{
    QImage image(rect.size(), QImage::Format_RGB888);
    for (int y = 0; y < rect.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < rect.width(); ++x) {
            const int gx = rect.x() + x, gy = rect.y() + y;
            line[3 * x] = uchar((gx / 7) ^ (gy / 5));
            line[3 * x + 1] = uchar(gx + gy);
            line[3 * x + 2] = uchar((gx * gy) >> 8);
        }
    }
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FILE W H [THREADS]\n", argv[0]);
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QSize size(std::atoi(argv[2]), std::atoi(argv[3]));
    const int threads = argc > 4 ? std::atoi(argv[4]) : 8;
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
    omp_set_num_threads(threads);

    // One tile at a time, so that building the orthophoto never holds more than one decoded tile.
    std::vector<HolmvarenDOF::Subimage> tiles;
    for (const QRect &rect : DofManipulation::tileGrid(size))
        tiles.emplace_back(pattern(rect), rect.topLeft(), nullptr, nullptr);
    OrthophotoWorldInfo info;
    info.scale = {0.05, -0.05};
    info.position = {500000.025, 5000999.975};
    HolmvarenDOF orthophoto(std::move(tiles), info, QStringLiteral("bench"));
    const double before = peakMegabytes();

    std::unique_ptr<LoadSaveFormat<HolmvarenDOF>> format;
    if (file.endsWith(QLatin1String(".png"))) {
        auto png = std::make_unique<PNGLoadSaveFormat>();
        png->split = false;
        format = std::move(png);
    } else if (file.endsWith(QLatin1String(".jpg"))) {
        auto jpg = std::make_unique<JPGLoadSaveFormat>();
        jpg->split = false;
        format = std::move(jpg);
    } else {
        auto tif = std::make_unique<TIFLoadSaveFormat<HolmvarenDOF>>();
        tif->split = false;
        format = std::move(tif);
    }
    LoadSaveOptions options = makeLoadSaveOptions(file, nullptr, CsHandler::defaultHandler());
    const auto start = std::chrono::steady_clock::now();
    const LoadSaveResult result = format->save(options, orthophoto);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (isLoadSaveError(result)) {
        std::fprintf(stderr, "%s\n", qPrintable(result.messages.join(' ')));
        return 1;
    }
    const double band = double(std::min(size.height(), DofManipulation::MaxTileSide)) * size.width() * 4.0 / 1048576.0;
    std::printf("%.2f %.0f %.0f %.0f\n", seconds, before, peakMegabytes(), band);
    return 0;
}
