// Cut and fill on the synthetic survey site: DSMs (2 x 2 points a cell) of
// the site with and without its blocks and stockpile over CELLS x CELLS cells
// of 0.05 m, then every object and a 20 x 20 m square around the stockpile
// by polygon and by selection. Prints one line per step: step, object,
// threads, wall seconds, fill, truth, error in %, peak RSS in MiB. Writes
// before.tif, after.tif and polygons.txt (name x0 y0 x1 y1 truth, world
// metres) into OUT_DIR for the peers (volume_peer.sh).
// Usage: korvenda_volume_run CELLS OUT_DIR [THREADS...]
#include "benchmarks/RunSupport.h"
#include "core/Approximator.h"
#include "crs/CsHandler.h"
#include "io/registry/FormatRegistry.h"
#include "products/terrain/HolVolumeCalculation.h"
#include "tests/products/VolumeScene.h"
#include "tools/synthetic/Presets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <omp.h>

namespace {

using korvenda::test::SiteArea;
using korvenda::test::siteDsm;
using korvenda::test::worldRectangle;

const Origin SiteOrigin{1000.0, 2000.0, 100.0};

struct Region
{
    std::string name;
    double x0, y0, x1, y1;
    double truth;
};

void row(const char *step, const std::string &object, int threads, double wall, double fill, double truth)
{
    const double error = truth > 0.0 ? 100.0 * (fill - truth) / truth : 0.0;
    std::printf("%-10s %-10s %7d %9.3f %10.3f %10.3f %8.3f %9.1f\n", step, object.c_str(), threads, wall, fill, truth,
                error, peakMegabytes());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CELLS OUT_DIR [THREADS...]\n", argv[0]);
        return 2;
    }
    const long cells = std::atol(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    std::vector<int> threads;
    for (int i = 3; i < argc; ++i)
        threads.push_back(std::atoi(argv[i]));
    if (threads.empty())
        threads = {2, 8};

    const synthetic::World world = synthetic::surveySite(1);
    SiteArea area;
    area.firstColumn = area.firstRow = -cells / 2;
    area.columns = area.rows = cells;
    std::printf("%-10s %-10s %7s %9s %10s %10s %8s %9s\n", "step", "object", "threads", "wall_s", "fill_m3", "truth_m3",
                "error_%", "rss_MiB");
    HolmvarenMeshCloud::Ptr before, after;
    row("dsms", std::to_string(cells) + "^2", omp_get_max_threads(), timed([&] {
            before = siteDsm(world, area, 2, false, SiteOrigin);
            after = siteDsm(world, area, 2, true, SiteOrigin);
        }),
        0.0, 0.0);
    for (const auto &[dsm, file] : {std::pair{before, "before.tif"}, std::pair{after, "after.tif"}}) {
        const QString path = out.filePath(QString::fromLatin1(file));
        HolmvarenMesh::save(meshFormatForFile(path), *dsm, path, nullptr, CsHandler::defaultHandler());
    }

    // A rectangle around each object that stays on its flat pad, and a 20 m square.
    std::vector<Region> regions;
    for (const synthetic::VolumeTruth &truth : world.volumes()) {
        const double half = truth.name == "stockpile" ? 6.0 : 3.0;
        regions.push_back({truth.name, truth.centre.x() - half, truth.centre.y() - half, truth.centre.x() + half,
                           truth.centre.y() + half, truth.volume});
        if (truth.name == "stockpile")
            regions.push_back({"square20", truth.centre.x() - 10.0, truth.centre.y() - 10.0, truth.centre.x() + 10.0,
                               truth.centre.y() + 10.0, truth.volume});
    }
    QFile list(out.filePath(QStringLiteral("polygons.txt")));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Text))
        return 1;
    QTextStream text(&list);
    text.setRealNumberPrecision(12);
    for (const Region &r : regions)
        text << QString::fromStdString(r.name).remove(QLatin1Char(' ')) << ' ' << SiteOrigin.x + r.x0 << ' '
             << SiteOrigin.y + r.y0 << ' ' << SiteOrigin.x + r.x1 << ' ' << SiteOrigin.y + r.y1 << ' ' << r.truth
             << '\n';
    text.flush();

    for (const int n : threads) {
        omp_set_num_threads(n);
        for (const Region &r : regions) {
            const std::string name = QString::fromStdString(r.name).remove(QLatin1Char(' ')).toStdString();
            const QPolygonF polygon = worldRectangle(SiteOrigin, r.x0, r.y0, r.x1, r.y1);
            std::vector<HolmvarenVolume::Ptr> volumes;
            Approximator::Run run;
            const double polygonTime = timed([&] {
                volumes = HolVolumeCalculation::calculateVolume(before, after, {{polygon, QString()}}, run.root());
            });
            row("polygon", name, n, polygonTime, volumes.empty() ? 0.0 : volumes[0]->fill, r.truth);
            before->clearSelection();
            after->clearSelection();
            before->selectInPolygons({polygon}, true);
            after->selectInPolygons({polygon}, true);
            Approximator::Run selectionRun;
            const double selectionTime =
                timed([&] { volumes = HolVolumeCalculation::calculate(before, after, selectionRun.root()); });
            row("selection", name, n, selectionTime, volumes.empty() ? 0.0 : volumes[0]->fill, r.truth);
        }
    }
    return 0;
}
