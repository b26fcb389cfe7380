#include "core/OpenGlSupport.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"
#include "tests/js/ScriptRunner.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using korvenda::test::kTryIt;
using korvenda::test::ScriptRunner;

namespace {

// A flat DSM of 4 x 3 cells of 0.5 m, grey.
HolmvarenMeshCloud::Ptr flatSurface(const QString &name)
{
    auto dsm = std::make_shared<HolmvarenMeshCloud>();
    dsm->heightGrid() = Eigen::MatrixXd::Zero(4, 5);
    dsm->setGridCellSize(0.5f);
    dsm->name = name;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i) {
            PointXYZRGBL p;
            p.x = 0.5f * i;
            p.y = 0.5f * j;
            p.red = p.green = p.blue = 120;
            dsm->addPoint(p, false);
        }
    for (std::uint32_t j = 0; j < 3; ++j)
        for (std::uint32_t i = 0; i < 4; ++i) {
            const std::uint32_t a = j * 5 + i;
            dsm->triangles().push_back({a, a + 1, a + 6});
            dsm->triangles().push_back({a, a + 6, a + 5});
        }
    dsm->resetHistory();
    return dsm;
}

TEST(ScriptTrueOrthophoto, OptionsTableAndTheResultIsListed)
{
    if (!SysUtils::isOpenGlUsable())
        GTEST_SKIP() << "no OpenGL: run under xvfb-run";
    ScriptRunner runner;
    runner.project()->addMesh(flatSurface(QStringLiteral("flat")));
    runner.project()->addPointCloud(std::make_shared<HolmvarenPointCloud>());

    const QStringList printed = runner.logged(
        kTryIt + QStringLiteral(
                     "var s = project.digitalSurfaceModels[0];"
                     "function size(o) { return o.name + ' ' + o.size.width + 'x' + o.size.height }"
                     "tryIt(function () { return size(project.calculateTrueOrthophoto(s, {resolution: 10})) });"
                     "tryIt(function () { return size(project.calculateTrueOrthophoto(s, {resolution: 10, maxTileSize: 100000, groundOrthophoto: true})) });"
                     "tryIt(function () { return size(project.calculateTrueOrthophoto(s, {resolution: 10, maxTileSize: 10.7})) });"
                     "tryIt(function () { return project.calculateTrueOrthophoto(s) });"
                     "tryIt(function () { return project.calculateTrueOrthophoto(s, {}) });"
                     "tryIt(function () { return project.calculateTrueOrthophoto(s, {resolution: '50'}) });"
                     "tryIt(function () { return project.calculateTrueOrthophoto(s, {resolution: 0}) });"
                     "tryIt(function () { return project.calculateTrueOrthophoto(s, {resolution: -1}) });"
                     "tryIt(function () { return project.calculateTrueOrthophoto(s, {resolution: NaN}) });"
                     "tryIt(function () { return project.calculateTrueOrthophoto(s, {resolution: 10, maxTileSize: 0}) });"
                     "tryIt(function () { return project.calculateTrueOrthophoto(s, {resolution: 10, maxTileSize: '9'}) });"
                     "tryIt(function () { return project.calculateTrueOrthophoto(s, {resolution: 10, groundOrthophoto: 1}) });"
                     "tryIt(function () { return project.calculateTrueOrthophoto(project.pointClouds[0], {resolution: 10}) });"
                     "tryIt(function () { return project.calculateTrueOrthophoto(s, {resolution: 1e12}) });"
                     "console.log(project.orthophotos.length, project.orthophotos[0].name);"));
    EXPECT_EQ(printed, (QStringList{
                           "ok flat_true_orthophoto 21x16",
                           "ok flat_true_orthophoto 21x16",
                           "ok flat_true_orthophoto 21x16",
                           "TypeError: 'resolution' is required",
                           "TypeError: 'resolution' is required",
                           "TypeError: 'resolution' is not a number",
                           "RangeError: 'resolution' must be greater than 0",
                           "RangeError: 'resolution' must be greater than 0",
                           "RangeError: 'resolution' must be finite",
                           "RangeError: 'maxTileSize' must be at least 1",
                           "TypeError: 'maxTileSize' is not a number",
                           "TypeError: 'groundOrthophoto' is not a boolean",
                           "Error: input is not a Mesh or DigitalSurfaceModel",
                           "Error: A true orthophoto of 2000000000001 x 1500000000001 pixels is too large: choose "
                           "a coarser resolution",
                           "3 flat_true_orthophoto",
                       }));
    // 10.7 keeps tiles of at most 10 pixels: 3 x 2 of 7 x 8 (11 would give 2 x 2).
    const auto &dofs = runner.project()->dofs();
    ASSERT_EQ(dofs.size(), 3u);
    EXPECT_EQ(dofs[0]->subimages().size(), 1u);
    EXPECT_EQ(dofs[1]->subimages().size(), 1u);
    EXPECT_EQ(dofs[2]->subimages().size(), 6u);
}

// Run alone with an empty DISPLAY (its own ctest).
TEST(ScriptTrueOrthophoto, WithoutADisplayNothingIsAdded)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "a display is present";
    ScriptRunner runner;
    runner.project()->addMesh(flatSurface(QStringLiteral("flat")));
    const QStringList printed = runner.logged(
        kTryIt + QStringLiteral("tryIt(function () { return project.calculateTrueOrthophoto("
                                "project.digitalSurfaceModels[0], {resolution: 10}) });"
                                "console.log(project.orthophotos.length);"));
    ASSERT_EQ(printed.size(), 2);
    EXPECT_TRUE(printed[0].startsWith(QStringLiteral("Error: "))) << printed[0].toStdString();
    EXPECT_EQ(printed[1], QStringLiteral("0"));
}

} // namespace
