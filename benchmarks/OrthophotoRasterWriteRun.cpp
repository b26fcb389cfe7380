// Writes one synthetic orthophoto of W x H pixels (16384-pixel tiles holding
// a colour pattern, stored compressed as the project stores them) to FILE and
// prints the seconds of the save, the peak resident memory before the save
// (the orthophoto itself) and after it, and the size of one band of decoded
// tiles. The format follows the suffix (.tif, .png, .jpg).
// Usage: korvenda_raster_write_run FILE W H [THREADS]
#include "benchmarks/RunSupport.h"
#include "crs/CsHandler.h"
#include "io/raster/RasterFormats.h"
#include "model/DofManipulation.h"
#include "model/HolmvarenDOF.h"
#include "model/LoadSaveCalls.h"

#include <QCoreApplication>
#include <QImage>

#include <tbb/global_control.h>

#include <omp.h>

#include <chrono>
#include <cstdio>
#include <memory>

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

    const HolmvarenDOF::Ptr synthetic = syntheticOrthophoto(size);
    const HolmvarenDOF &orthophoto = *synthetic;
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
