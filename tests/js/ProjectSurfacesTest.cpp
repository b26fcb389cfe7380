#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"
#include "tests/js/ScriptRunner.h"
#include "tests/model/CloudTestSupport.h"

#include <QRegularExpression>

#include <cmath>

#include <gtest/gtest.h>

using korvenda::test::kTryIt;
using korvenda::test::quoted;
using korvenda::test::ScriptRunner;

namespace {

// A 6 x 6 block of points on cell centres at height 1, a spike of 10 at
// (2, 2) and the corner (5, 5) missing, far from the project origin.
HolmvarenPointCloud::Ptr scan()
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->name = QStringLiteral("scan");
    cloud->setOrigin(Origin{500000.0, 4000000.0, 100.0});
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            if (r != 5 || c != 5)
                cloud->addPoint(korvenda::test::makePoint(float(c), float(r), r == 2 && c == 2 ? 10.0f : 1.0f), false);
    cloud->resetHistory();
    return cloud;
}

TEST(ScriptSurfaceModel, DefaultsOptionsAndRefusals)
{
    ScriptRunner runner;
    runner.project()->addPointCloud(scan());
    const QStringList printed = runner.logged(
        kTryIt + QStringLiteral(
                     "var pc = project.pointClouds[0];"
                     "console.log(FillHoleMode.ALL, FillHoleMode[1], FillHoleMode.All);"
                     "tryIt(function () { return project.calculateDigitalSurfaceModel(pc, {}).name });"
                     "tryIt(function () { return project.calculateDigitalSurfaceModel(pc, {fill: 4}) });"
                     "tryIt(function () { return project.calculateDigitalSurfaceModel(pc, {fill: '1'}) });"
                     "tryIt(function () { return project.calculateDigitalSurfaceModel(pc, {cellSize: '0.5'}) });"
                     "tryIt(function () { return project.calculateDigitalSurfaceModel(pc, {cellSize: 0}) });"
                     "tryIt(function () { return project.calculateDigitalSurfaceModel(pc, {cellSize: -1}) });"
                     "tryIt(function () { return project.calculateDigitalSurfaceModel(pc, {cellSize: NaN}) });"
                     "tryIt(function () { return project.calculateDigitalSurfaceModel(pc, {smoothing: -1}) });"
                     "tryIt(function () { return project.calculateDigitalSurfaceModel(pc, {smoothing: null}) });"
                     "tryIt(function () { return project.calculateDigitalSurfaceModel(null, {}) });"
                     "tryIt(function () { return project.calculateDigitalSurfaceModel(pc,"
                     "    {cellSize: 0.5, smoothing: 0, fill: FillHoleMode.ALL}).name });"
                     "console.log(project.digitalSurfaceModels.length);"));
    EXPECT_EQ(printed, (QStringList{
                           "3 INNER undefined",
                           "ok scan",
                           "TypeError: 'fill' is not a FillHoleMode",
                           "TypeError: 'fill' is not a FillHoleMode",
                           "TypeError: 'cellSize' is not a number",
                           "RangeError: 'cellSize' must be greater than 0",
                           "RangeError: 'cellSize' must be greater than 0",
                           "RangeError: 'cellSize' must be finite",
                           "RangeError: 'smoothing' must be at least 0",
                           "TypeError: 'smoothing' is not a number",
                           "Error: point_cloud is not a PointCloud",
                           "ok scan",
                           "2",
                       }));

    const auto &meshes = runner.project()->meshes();
    ASSERT_EQ(meshes.size(), 2u);
    // Defaults: cells of 1, the spike smoothed away, the corner outside the hull left empty.
    const auto defaults = std::dynamic_pointer_cast<HolmvarenMeshCloud>(meshes[0]);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->gridCellSize(), 1.0f);
    EXPECT_EQ(defaults->heightGrid()(2, 2), defaults->heightGrid()(2, 3));
    EXPECT_FALSE(std::isfinite(defaults->heightGrid()(5, 5)));
    // ALL fills the corner; no smoothing keeps the spike.
    const auto all = std::dynamic_pointer_cast<HolmvarenMeshCloud>(meshes[1]);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->gridCellSize(), 0.5f);
    EXPECT_DOUBLE_EQ(all->heightGrid()(4, 4) + all->origin().z, 110.0);
    EXPECT_TRUE(std::isfinite(all->heightGrid()(10, 10)));
}

TEST(ScriptSurfaceModel, SavedTiffCarriesTheGrid)
{
    KORVENDA_TOOL_OR_SKIP(gdalinfo, "gdalinfo");
    ScriptRunner runner;
    runner.project()->addPointCloud(scan());
    const QString path = runner.dir().filePath(QStringLiteral("surface.tif"));
    ASSERT_EQ(runner.logged(QStringLiteral("var d = project.calculateDigitalSurfaceModel(project.pointClouds[0],"
                                           "    {cellSize: 0.5});"
                                           "console.log(d.save(%1));")
                                .arg(quoted(path))),
              QStringList{"true"});
    const auto dsm = std::dynamic_pointer_cast<HolmvarenMeshCloud>(runner.project()->meshes().at(0));
    ASSERT_TRUE(dsm);
    QByteArray output;
    ASSERT_EQ(korvenda::test::runTool(gdalinfo, {path}, &output), 0);
    const QString text = QString::fromUtf8(output);
    const QRegularExpressionMatch origin =
        QRegularExpression(QStringLiteral("Origin = \\(([-0-9.]+),([-0-9.]+)\\)")).match(text);
    const QRegularExpressionMatch pixel =
        QRegularExpression(QStringLiteral("Pixel Size = \\(([-0-9.]+),([-0-9.]+)\\)")).match(text);
    ASSERT_TRUE(origin.hasMatch()) << text.toStdString();
    ASSERT_TRUE(pixel.hasMatch()) << text.toStdString();
    EXPECT_DOUBLE_EQ(pixel.captured(1).toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(pixel.captured(2).toDouble(), -0.5);
    const double rows = double(dsm->heightGrid().rows());
    EXPECT_EQ(dsm->origin().x, 500000.0);
    EXPECT_NEAR(origin.captured(1).toDouble(), dsm->origin().x, 1e-6);
    EXPECT_NEAR(origin.captured(2).toDouble(), dsm->origin().y + rows * 0.5, 1e-6);
    EXPECT_TRUE(text.contains(QStringLiteral("Size is 11, 11"))) << text.toStdString();
}

} // namespace
