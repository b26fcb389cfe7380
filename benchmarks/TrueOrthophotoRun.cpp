// True orthophotos and merging, one case per process (true_orthophoto_peer.sh
// measures wall time and peak RSS around it); prints one line: case, size,
// wall seconds of the step, peak RSS in MiB.
// Usage (under a display):
//   korvenda_true_orthophoto_run dsm FILE CELL PIXEL [MAX_TILE]   true orthophoto of FILE's DSM
//   korvenda_true_orthophoto_run grid CELLS PIXELS                synthetic DSM of CELLS² cells, PIXELS wide
//   korvenda_true_orthophoto_run points FILE PIXEL                point-cloud true orthophoto of FILE
//   korvenda_true_orthophoto_run merge SIDE LAYERS                LAYERS layers of SIDE² merged into one
#include "benchmarks/RunSupport.h"
#include "camera/CompressedRgbaImageContainer.h"
#include "core/Approximator.h"
#include "crs/CsHandler.h"
#include "io/registry/FormatRegistry.h"
#include "model/BlankOrthophoto.h"
#include "model/DofManipulation.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenPointCloud.h"
#include "products/orthophoto/MeshTrueOrthophotoCalculation.h"
#include "products/orthophoto/PointCloudTrueOrthophotoCalculation.h"

#include <QApplication>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

template <typename Work>
double seconds(Work &&work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void row(const char *step, QSize size, double wall)
{
    std::printf("%-10s %7dx%-7d %9.3f %9.1f\n", step, size.width(), size.height(), wall, peakMegabytes());
    std::fflush(stdout);
}

HolmvarenPointCloud::Ptr loadCloud(const QString &path)
{
    HolmvarenPointCloud::Ptr cloud;
    HolmvarenPointCloud::load(pointCloudFormatForFile(path), cloud, path, nullptr, CsHandler::defaultHandler());
    if (!cloud) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(path));
        std::exit(1);
    }
    return cloud;
}

int render(TrueOrthophotoCalculation &calculation, const char *step, double pixel)
{
    calculation.cellSize = pixel;
    if (!calculation.createSurface()) {
        std::fprintf(stderr, "no OpenGL surface: run under xvfb-run\n");
        return 1;
    }
    std::shared_ptr<HolmvarenDOF> dof;
    const double wall = seconds([&] { dof = calculation.run(nullptr); });
    row(step, dof ? dof->imageSize() : QSize(), wall);
    return 0;
}

// A DSM-like grid of cells² cells of 1 m: a wavy surface with a colour ramp.
HolmvarenMesh::Ptr gridMesh(int cells)
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            PointXYZRGBL p;
            p.x = float(i);
            p.y = float(j);
            p.z = float(3.0 * std::sin(i * 0.05) * std::cos(j * 0.07));
            p.red = std::uint8_t(i % 256);
            p.green = std::uint8_t(j % 256);
            p.blue = std::uint8_t((i + j) % 256);
            mesh->addPoint(p, false);
        }
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const auto a = std::uint32_t(j * (cells + 1) + i);
            const auto b = a + std::uint32_t(cells + 1);
            mesh->triangles().push_back({a, a + 1, b + 1});
            mesh->triangles().push_back({a, b + 1, b});
        }
    mesh->resetHistory();
    return mesh;
}

int merge(int side, int layers)
{
    OrthophotoWorldInfo info;
    info.scale = {0.01, -0.01};
    auto options = std::make_shared<DofManipulation::MergeOptions>();
    options->base = createBlankOrthophoto<CompressedRgbaImageContainer>(QSize(side, side), 16384, info,
                                                                       QImage::Format_ARGB32);
    for (int k = 0; k < layers; ++k) {
        std::vector<HolmvarenDOF::Subimage> tiles;
        for (const QRect &rect : DofManipulation::tileGrid(QSize(side, side))) {
            QImage image = orthophotoPattern(rect.translated(97 * k, 31 * k)).convertToFormat(QImage::Format_ARGB32);
            tiles.emplace_back(image, rect.topLeft(), nullptr, nullptr);
        }
        options->layers.push_back(std::make_shared<HolmvarenDOF>(std::move(tiles), info, QStringLiteral("layer")));
        // Vertical strips, each a little wider than its share, so feathers overlap.
        const double w = side * 0.01 / layers;
        options->polygons.push_back(QRectF(k * w - 0.5, 0.5, w + 1.0, -side * 0.01 - 1.0));
    }
    options->blendWidth = 25;
    Approximator::Run run;
    const double wall = seconds([&] { DofManipulation::merge(options, run.root()); });
    row("merge", QSize(side, side), wall);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("dsm") && argc >= 5) {
        const HolmvarenPointCloud::Ptr cloud = loadCloud(QString::fromLocal8Bit(argv[2]));
        const HolmvarenMeshCloud::Ptr dsm = dsmFromCloud(cloud, std::strtof(argv[3], nullptr));
        MeshTrueOrthophotoCalculation calculation(dsm.get());
        if (argc > 5)
            calculation.setMaxTileSize(std::uint64_t(std::atoll(argv[5])));
        return render(calculation, "dsm", std::strtod(argv[4], nullptr));
    }
    if (mode == QLatin1String("grid") && argc >= 4) {
        const int cells = std::atoi(argv[2]);
        const HolmvarenMesh::Ptr mesh = gridMesh(cells);
        MeshTrueOrthophotoCalculation calculation(mesh.get());
        return render(calculation, "grid", double(cells) / std::atof(argv[3]));
    }
    if (mode == QLatin1String("points") && argc >= 4) {
        const HolmvarenPointCloud::Ptr cloud = loadCloud(QString::fromLocal8Bit(argv[2]));
        PointCloudTrueOrthophotoCalculation calculation(cloud.get());
        return render(calculation, "points", std::strtod(argv[3], nullptr));
    }
    if (mode == QLatin1String("merge") && argc >= 4)
        return merge(std::atoi(argv[2]), std::atoi(argv[3]));
    std::fprintf(stderr, "usage: %s dsm FILE CELL PIXEL [MAX_TILE] | grid CELLS PIXELS | points FILE PIXEL | "
                         "merge SIDE LAYERS\n",
                 argv[0]);
    return 2;
}
