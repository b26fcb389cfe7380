// One traditional orthophoto of the rendered nadir site over a flat surface
// of cells x cells nodes covering the site's 40 m x 40 m centre, at f pixels
// a cell. Prints one line: cells, f, pixels, blocks, seconds, megapixels per
// second. Peak memory comes from the caller (orthophoto_memory.sh, GNU time).
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenMeshCloud.h"
#include "products/orthophoto/HolDofCalculation.h"
#include "tools/synthetic/PresetFolder.h"
#include "tools/synthetic/SyntheticBundle.h"
#include "tools/synthetic/TruthJson.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int cells = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int f = argc > 2 ? std::atoi(argv[2]) : 16;
    QString error;
    const QString folder = synthetic::presetFolder(QStringLiteral("site-nadir"), 1, &error);
    if (folder.isEmpty()) {
        std::fprintf(stderr, "scene: %s\n", qPrintable(error));
        return 1;
    }
    const synthetic::SceneTruth truth = synthetic::readTruth(QDir(folder).filePath(QStringLiteral("truth.json")));
    synthetic::BundleOptions bundleOptions;
    bundleOptions.truePoses = true;
    bundleOptions.landmarks = true;
    bundleOptions.imageFolder = QDir(folder).filePath(QStringLiteral("images"));
    QTemporaryDir work;
    auto images = std::make_shared<HolmvarenImageSet>();
    images->setBundle(*synthetic::makeBundle(truth, bundleOptions));
    images->setDirectory(QDir(work.path()));

    auto dsm = std::make_shared<HolmvarenMeshCloud>();
    const float c = 40.0f / float(cells);
    dsm->heightGrid() = Eigen::MatrixXd::Zero(cells + 1, cells + 1);
    dsm->setGridCellSize(c);
    dsm->setOrigin(Origin{-20.0, -20.0, 0.0});
    dsm->name = QStringLiteral("bench");

    auto options = std::make_shared<HolDofCalculationOptions>();
    options->dsm = dsm;
    options->imageSet = images;
    options->resolution = f;
    Approximator::Run run;
    QElapsedTimer timer;
    timer.start();
    const HolmvarenDOF::Ptr dof = HolDofCalculation::calculate(options, run.root());
    const double seconds = timer.elapsed() / 1000.0;
    const double pixels = double(cells) * f * double(cells) * f;
    std::printf("%d %d %.0f %d %.1f %.2f %zu\n", cells, f, pixels, options->blocks.size(), seconds,
                pixels / seconds / 1e6, dof ? dof->subimages().size() : std::size_t(0));
    return dof ? 0 : 2;
}
