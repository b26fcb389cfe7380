// Contour lines and profiles of a cloud file's DSM; prints one line per step:
// step, threads, size, wall seconds, process CPU seconds, peak RSS in MiB. Writes the DSM as a
// GeoTIFF for peers.
// Usage: korvenda_terrain_run FILE CELL INTERVAL TIF_OUT [THREADS...]
// Profiles: along the diagonal of the cloud's plan box, transverse profiles
// every 5 m, 20 m to each side.
#include "benchmarks/RunSupport.h"
#include "core/Approximator.h"
#include "crs/CsHandler.h"
#include "io/registry/FormatRegistry.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenPointCloud.h"
#include "products/terrain/ContourLinesSimplification.h"
#include "products/terrain/HolContourLinesCalculation.h"
#include "products/terrain/ProfileCalculation.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <omp.h>

namespace {

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Wall and CPU seconds of work.
struct Timing
{
    double wall = 0.0;
    double cpu = 0.0;
};

template <typename Work>
Timing seconds(Work &&work)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpu = processCpuSeconds();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), processCpuSeconds() - cpu};
}

void row(const char *step, int threads, std::size_t size, const Timing &time)
{
    std::printf("%-16s %7d %10zu %9.3f %9.3f %9.1f\n", step, threads, size, time.wall, time.cpu, peakMegabytes());
    std::fflush(stdout);
}

std::size_t vertexCount(const HolmvarenContourLines &lines)
{
    std::size_t n = 0;
    for (const auto &level : lines.lines())
        for (const auto &line : level)
            n += std::size_t(line.size());
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s FILE CELL INTERVAL TIF_OUT [THREADS...]\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const float cell = std::strtof(argv[2], nullptr);
    const double interval = std::strtod(argv[3], nullptr);
    std::vector<int> threads;
    for (int i = 5; i < argc; ++i)
        threads.push_back(std::atoi(argv[i]));
    if (threads.empty())
        threads = {1, 8};

    HolmvarenPointCloud::Ptr cloud;
    HolmvarenPointCloud::load(pointCloudFormatForFile(path), cloud, path, nullptr, CsHandler::defaultHandler());
    if (!cloud) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    const HolmvarenMeshCloud::Ptr dsm = dsmFromCloud(cloud, cell);
    const QString tif = QString::fromLocal8Bit(argv[4]);
    HolmvarenMesh::save(meshFormatForFile(tif), *dsm, tif, nullptr, CsHandler::defaultHandler());
    std::printf("%-16s %7s %10s %9s %9s %9s\n", "step", "threads", "size", "wall_s", "cpu_s", "rss_MiB");
    row("dsm_cells", 0, std::size_t(dsm->heightGrid().size()), Timing());

    HolContourLinesCalculation contours;
    contours.setSurface(dsm);
    contours.setEquidistance(interval);
    HolmvarenContourLines::Ptr lines;
    for (int n : threads) {
        omp_set_num_threads(n);
        Approximator::Run run;
        const Timing wall = seconds([&] { lines = contours.calculate(run.root()); });
        row("contours", n, vertexCount(*lines), wall);
    }
    {
        Approximator::Run run;
        HolmvarenContourLines::Ptr simplified;
        const Timing wall = seconds(
            [&] { simplified = HolContourLinesCalculation::simplify(ContourLinesSimplification(), *lines, run.root()); });
        row("simplification", 1, vertexCount(*simplified), wall);
    }

    Eigen::Vector3d low, high;
    cloud->boundingBox(low, high);
    const Origin &o = cloud->origin();
    ProfileCalculation::Options profile;
    profile.definitionLine = QPolygonF(
        QVector<QPointF>{{o.x + low.x(), o.y + low.y()}, {o.x + high.x(), o.y + high.y()}});
    profile.transverse = true;
    profile.transverseDistance = 5.0f;
    profile.transverseLengthLeft = profile.transverseLengthRight = 20.0f;
    for (int n : threads) {
        omp_set_num_threads(n);
        Approximator::Run run;
        std::vector<HolmvarenProfile::Ptr> profiles;
        const Timing wall = seconds([&] { profiles = ProfileCalculation::calculate(cloud, profile, run.root()); });
        row("profiles", n, profiles.size(), wall);
    }
    return 0;
}
