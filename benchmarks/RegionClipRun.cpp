// Cuts one object to the polygon in POLYGON (one "x y" world vertex a line)
// and prints the seconds of the cut, what it kept and the peak resident memory:
//   cloud FILE POLYGON THREADS [OUT] a point cloud file (.las, .laz, ...): seconds, points kept,
//                                   MB peak; with OUT it is only written there (for the peers)
//   mesh CELLS POLYGON THREADS      a CELLS x CELLS heightfield (2 CELLS^2 triangles) on x, y in
//                                   0..CELLS around (500000, 5000000): seconds, triangles kept,
//                                   source triangles a second, MB peak
//   ortho W H POLYGON THREADS [TIF] a W x H synthetic orthophoto of 5 cm pixels from
//                                   (500000, 5001000) in 16384-pixel tiles, stored compressed;
//                                   with TIF it is first written there as GeoTIFF and nothing is
//                                   cut: seconds, tiles kept, MB before, MB peak
#include "core/Approximator.h"
#include "benchmarks/RunSupport.h"
#include "crs/CsHandler.h"
#include "dense/RegionObjectExtractor.h"
#include "io/raster/RasterFormats.h"
#include "io/registry/FormatRegistry.h"
#include "model/DofManipulation.h"
#include "model/HolmvarenDOF.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"
#include "model/LoadSaveCalls.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTextStream>

#include <tbb/global_control.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

QPolygonF readPolygon(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot read the polygon file");
    QPolygonF polygon;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() >= 2)
            polygon << QPointF(fields[0].toDouble(), fields[1].toDouble());
    }
    return polygon;
}

HolmvarenMesh::Ptr heightfield(int cells)
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    mesh->setOrigin(Origin{500000.0, 5000000.0, 0.0});
    auto &points = *mesh->points();
    points.reserve(std::size_t(cells + 1) * std::size_t(cells + 1));
    for (int j = 0; j <= cells; ++j) {
        for (int i = 0; i <= cells; ++i) {
            PointXYZRGBL p;
            p.x = float(i);
            p.y = float(j);
            p.z = float(10.0 + 0.01 * i + 0.02 * j + ((i * 7 + j * 13) % 5) * 0.1);
            p.red = std::uint8_t(i);
            p.green = std::uint8_t(j);
            points.push_back(p);
        }
    }
    const auto id = [cells](int i, int j) { return std::uint32_t(j * (cells + 1) + i); };
    mesh->triangles().reserve(2 * std::size_t(cells) * std::size_t(cells));
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            mesh->triangles().push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
            mesh->triangles().push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
        }
    }
    mesh->resetHistory();
    return mesh;
}

int usage(const char *program)
{
    std::fprintf(stderr,
                 "usage: %s cloud FILE POLYGON THREADS | mesh CELLS POLYGON THREADS | ortho W H POLYGON THREADS [TIF]\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return usage(argv[0]);
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const bool ortho = mode == QLatin1String("ortho");
    if (ortho && argc < 6)
        return usage(argv[0]);
    const int threads = std::atoi(argv[ortho ? 5 : 4]);
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
    RegionObjectExtractor extractor;
    extractor.polygons = {readPolygon(QString::fromLocal8Bit(argv[ortho ? 4 : 3]))};

    if (mode == QLatin1String("cloud")) {
        const QString file = QString::fromLocal8Bit(argv[2]);
        HolmvarenPointCloud::Ptr cloud;
        Approximator::Run run;
        HolmvarenPointCloud::load(pointCloudFormatForFile(file), cloud, file, &run.root(), CsHandler::defaultHandler());
        if (argc > 5) {
            const QString out = QString::fromLocal8Bit(argv[5]);
            Approximator::Run saving;
            const auto result = HolmvarenPointCloud::save(pointCloudFormatForFile(out), *cloud, out, &saving.root(),
                                                          CsHandler::defaultHandler());
            return result.code == 1 ? 0 : 1;
        }
        HolmvarenPointCloud::Ptr cut;
        const double seconds = timed([&] { cut = extractor.run(*cloud, nullptr); });
        std::printf("%.3f %zu %.0f\n", seconds, cut ? cut->size() : 0, peakMegabytes());
    } else if (mode == QLatin1String("mesh")) {
        const HolmvarenMesh::Ptr mesh = heightfield(std::atoi(argv[2]));
        HolmvarenMesh::Ptr cut;
        const double seconds = timed([&] { cut = extractor.run(*mesh, nullptr); });
        std::printf("%.3f %zu %.0f %.0f\n", seconds, cut ? cut->triangles().size() : 0,
                    double(mesh->triangles().size()) / seconds, peakMegabytes());
    } else if (ortho) {
        const QSize size(std::atoi(argv[2]), std::atoi(argv[3]));
        const HolmvarenDOF::Ptr synthetic = syntheticOrthophoto(size);
        const HolmvarenDOF &orthophoto = *synthetic;
        if (argc > 6) {
            TIFLoadSaveFormat<HolmvarenDOF> tif;
            tif.split = false;
            LoadSaveOptions options = makeLoadSaveOptions(QString::fromLocal8Bit(argv[6]), nullptr,
                                                          CsHandler::defaultHandler());
            return isLoadSaveError(tif.save(options, orthophoto)) ? 1 : 0;
        }
        const double before = peakMegabytes();
        HolmvarenDOF::Ptr cut;
        const double seconds = timed([&] { cut = extractor.run(orthophoto, nullptr); });
        std::printf("%.3f %zu %.0f %.0f\n", seconds, cut ? cut->subimages().size() : 0, before, peakMegabytes());
    } else {
        return usage(argv[0]);
    }
    return 0;
}
