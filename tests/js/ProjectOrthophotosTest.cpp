#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenProject.h"
#include "products/orthophoto/HolDofCalculation.h"
#include "tests/js/ScriptRunner.h"
#include "tools/synthetic/PresetFolder.h"
#include "tools/synthetic/SyntheticBundle.h"
#include "tools/synthetic/TruthJson.h"

#include <QDir>

#include <gtest/gtest.h>

using korvenda::test::kTryIt;
using korvenda::test::ScriptRunner;

namespace {

// A flat surface of one cell at the centre of the survey site.
HolmvarenMeshCloud::Ptr oneCell(float cellSize, const QString &name)
{
    auto dsm = std::make_shared<HolmvarenMeshCloud>();
    dsm->heightGrid() = Eigen::MatrixXd::Zero(2, 2);
    dsm->setGridCellSize(cellSize);
    dsm->name = name;
    return dsm;
}

TEST(ScriptTraditionalOrthophoto, ResolutionTableAndRefusals)
{
    QString error;
    const QString folder = synthetic::presetFolder(QStringLiteral("site-nadir"), 1, &error);
    if (folder.isEmpty())
        GTEST_SKIP() << "the site-nadir scene could not be rendered: " << error.toStdString();
    const synthetic::SceneTruth truth = synthetic::readTruth(QDir(folder).filePath(QStringLiteral("truth.json")));
    synthetic::BundleOptions options;
    options.truePoses = true;
    options.landmarks = true;
    options.imageFolder = QDir(folder).filePath(QStringLiteral("images"));

    ScriptRunner runner;
    const auto &project = runner.project();
    project->imageSet()->setBundle(*synthetic::makeBundle(truth, options));
    project->imageSet()->setDirectory(QDir(runner.dir().path()));
    // A cell 48 times the photographs' ground resolution proposes 48 pixels a cell.
    const double ground = HolDofCalculation::nativeGroundResolution(project->imageSet());
    ASSERT_TRUE(std::isfinite(ground));
    project->addMesh(oneCell(1.0f, QStringLiteral("metre")));
    project->addMesh(oneCell(0.5f, QStringLiteral("half")));
    project->addMesh(oneCell(float(48.0 * ground), QStringLiteral("wide")));

    const QStringList printed = runner.logged(
        kTryIt + QStringLiteral(
                     "var m = project.digitalSurfaceModels;"
                     "tryIt(function () { return project.calculateTraditionalOrthophoto(m[0], {resolution: 50}).name });"
                     "tryIt(function () { return project.calculateTraditionalOrthophoto(m[0], {resolution: 33.3}).name });"
                     "tryIt(function () { return project.calculateTraditionalOrthophoto(m[1], {resolution: 100}).name });"
                     "tryIt(function () { return project.calculateTraditionalOrthophoto(m[2]).name.split('_')[2] });"
                     "tryIt(function () { return project.calculateTraditionalOrthophoto(m[0], {resolution: '50'}) });"
                     "tryIt(function () { return project.calculateTraditionalOrthophoto(m[0], {resolution: 0}) });"
                     "tryIt(function () { return project.calculateTraditionalOrthophoto(m[0], {resolution: -1}) });"
                     "tryIt(function () { return project.calculateTraditionalOrthophoto(m[0], {resolution: NaN}) });"
                     "tryIt(function () { return project.calculateTraditionalOrthophoto(m[0], {resolution: 0.2}) });"
                     "tryIt(function () { return project.calculateTraditionalOrthophoto(project, {}) });"
                     "console.log(project.orthophotos.length, project.orthophotos[0].name);"));
    EXPECT_EQ(printed, (QStringList{
                           "ok metre_cellSize1_resolution50",
                           "ok metre_cellSize1_resolution33",
                           "ok half_cellSize0.5_resolution50",
                           "ok resolution48",
                           "TypeError: 'resolution' is not a number",
                           "RangeError: 'resolution' must be greater than 0",
                           "RangeError: 'resolution' must be greater than 0",
                           "RangeError: 'resolution' must be finite",
                           "RangeError: 'resolution' must give between 1 and 2147483647 pixels per DSM cell",
                           "Error: digital_surface_model is not a DigitalSurfaceModel",
                           "4 metre_cellSize1_resolution50",
                       }));
}

TEST(ScriptTraditionalOrthophoto, WithoutGroundResolutionAsksForResolution)
{
    ScriptRunner runner;
    runner.project()->addMesh(oneCell(1.0f, QStringLiteral("dsm")));
    const QStringList printed = runner.logged(
        kTryIt + QStringLiteral("tryIt(function () { return project.calculateTraditionalOrthophoto("
                                "project.digitalSurfaceModels[0], {}) });"
                                "console.log(project.orthophotos.length);"));
    EXPECT_EQ(printed, (QStringList{"Error: The photographs give no default pixel size: set 'resolution'", "0"}));
}

} // namespace
