// The report's heavy steps, one per run, for report_memory.sh:
//
//   korvenda_report_run overview WIDTH HEIGHT [THREADS]   (an orthophoto of 4096-pixel ARGB tiles)
//   korvenda_report_run graphs PROFILES POINTS [THREADS]  (200 m sections, five per line)
//
// Prints "<mode> <a> <b> <seconds> <result>" on one line.
#include "crs/CsHandler.h"
#include "camera/BlankImageContainer.h"
#include "model/DofManipulation.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenTransverseProfile.h"
#include "products/report/HolMeasurementsReport.h"

#include <QApplication>

#include <omp.h>
// Qt's emit keyword clashes with a oneTBB member name.
#pragma push_macro("emit")
#undef emit
#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#pragma pop_macro("emit")
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int overview(int width, int height)
{
    std::vector<HolmvarenDOF::Subimage> tiles;
    for (const QRect &r : DofManipulation::tileGrid(QSize(width, height), 4096))
        tiles.emplace_back(BlankImageContainer(r.size(), QImage::Format_ARGB32), r.topLeft(), nullptr, nullptr);
    OrthophotoWorldInfo info;
    info.scale = {0.05, -0.05};
    const auto dof = std::make_shared<HolmvarenDOF>(std::move(tiles), info, QStringLiteral("large"));
    const auto start = std::chrono::steady_clock::now();
    const QImage image = HolMeasurementsReport::orthophotoOverviewImage(dof);
    std::printf("overview %d %d %.3f %dx%d\n", width, height, secondsSince(start), image.width(), image.height());
    return image.isNull() ? 1 : 0;
}

int graphs(int count, int points)
{
    std::vector<HolmvarenProfile::Ptr> profiles;
    for (int i = 0; i < count; ++i) {
        const bool transverse = i % 5 != 0;
        HolmvarenProfile::Ptr p = transverse ? std::make_shared<HolmvarenTransverseProfile>()
                                             : std::make_shared<HolmvarenProfile>();
        p->setId(i / 5);
        p->groupId = i;
        p->name = QStringLiteral("P%1").arg(i);
        p->points3d = std::make_shared<HolmvarenPointCloud>();
        p->definitionLine = {{0.0, 10.0 * i}, {200.0, 10.0 * i}};
        for (int k = 0; k < points; ++k) {
            const double station = 200.0 * k / (points - 1);
            p->points2d.append(QPointF(station, 5.0 * std::sin(station / 17.0) + 0.01 * i));
        }
        p->line2d = p->points2d;
        profiles.push_back(p);
    }
    QTemporaryDir folder;
    QMultiMap<int, HolMeasurementsReport::ProfileGraphImage> result;
    const auto start = std::chrono::steady_clock::now();
    HolMeasurementsReport::renderProfileGraphs(QDir(folder.path()), profiles, result, CsHandler::defaultHandler());
    std::printf("graphs %d %d %.3f %d\n", count, points, secondsSince(start), int(result.size()));
    return result.size() == count ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int threads = argc == 5 ? std::max(1, std::atoi(argv[4])) : tbb::this_task_arena::max_concurrency();
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
    omp_set_num_threads(threads);
    if (argc >= 4 && std::strcmp(argv[1], "overview") == 0)
        return overview(std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc >= 4 && std::strcmp(argv[1], "graphs") == 0)
        return graphs(std::atoi(argv[2]), std::atoi(argv[3]));
    std::fprintf(stderr, "usage: korvenda_report_run overview WIDTH HEIGHT | graphs PROFILES POINTS\n");
    return 2;
}
