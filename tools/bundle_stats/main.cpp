// Prints the statistics of a saved project's alignment on one line:
//
//   korvenda_bundle_stats PROJECT.Kvp
//
// "oriented=N/M tie_points=T observations=O track=L reprojection_mean=E
// reprojection_rms=R gps_count=C gps_mean=A gps_median=B gps_rms=Q gps_max=X"
// (pixels and project units). Exits with 1 when the project cannot be read.
#include "align/BundleStatistics.h"
#include "camera/Bundle.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenProject.h"

#include <QCoreApplication>
#include <QTranslator>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTranslator english;
    if (english.load(QStringLiteral(":/translations/i18n_en.qm")))
        QCoreApplication::installTranslator(&english);
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvenda_bundle_stats PROJECT.Kvp\n");
        return 2;
    }
    std::shared_ptr<HolmvarenProject> project;
    try {
        Approximator::Run run;
        project = HolmvarenProject::load(QString::fromLocal8Bit(argv[1]), &run.root());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
    if (!project) {
        std::fprintf(stderr, "%s: not a project file\n", argv[1]);
        return 1;
    }
    const Bundle &bundle = *project->imageSet()->bundle();
    const BundleStatistics s = computeBundleStatistics(bundle);
    const BundleStatistics::Spread &gps = s.telemetryResiduals;
    std::printf("oriented=%zu/%zu tie_points=%zu observations=%zu track=%.3f reprojection_mean=%.4f "
                "reprojection_rms=%.4f gps_count=%zu gps_mean=%.4f gps_median=%.4f gps_rms=%.4f gps_max=%.4f\n",
                s.orientedViews, bundle.views.size(), s.tiePoints, s.observations, s.meanTrackLength,
                s.meanReprojectionError, s.rmsReprojectionError, gps.count, gps.mean, gps.median, gps.rms, gps.max);
    return 0;
}
