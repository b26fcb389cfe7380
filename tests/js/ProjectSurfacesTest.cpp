#include "model/ConcaveHull.h"
#include "model/HolDsmCalculation.h"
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

namespace {

// Cell means of the points by numpy, with the cell rule replicated in single
// precision; prints "cells <n> measured <m>" or what differs.
const char *kCellMeans = R"(
import sys, numpy as np
points, grid, rows, cols, cell, sx, sy, sz = sys.argv[1:9]
rows, cols = int(rows), int(cols)
p = np.fromfile(points, dtype='<f4').reshape(-1, 3)
ours = np.fromfile(grid, dtype='<f8').reshape(rows, cols)
c = np.float32(cell)
h = c / np.float32(2)
x = (p[:, 0].astype(np.float64) - float(sx)).astype(np.float32)
y = (p[:, 1].astype(np.float64) - float(sy)).astype(np.float32)
z = (p[:, 2].astype(np.float64) - float(sz)).astype(np.float32).astype(np.float64)
col = np.floor((x + h) / c).astype(np.int64)
row = np.floor((y + h) / c).astype(np.int64)
index = row * cols + col
count = np.bincount(index, minlength=rows * cols)
total = np.bincount(index, weights=z, minlength=rows * cols)
measured = count > 0
mean = np.full(rows * cols, -np.inf)
mean[measured] = total[measured] / count[measured]
flat = ours.reshape(-1)
if not np.array_equal(np.isfinite(flat), measured):
    print('cells with heights differ', int(np.sum(np.isfinite(flat) != measured)))
elif np.max(np.abs(flat[measured] - mean[measured])) > 1e-4:
    print('heights differ by', np.max(np.abs(flat[measured] - mean[measured])))
else:
    print('cells', rows * cols, 'measured', int(measured.sum()))
)";

TEST(ScriptSurfaceModel, SampleCloudCellsAreThePointMeans)
{
    KORVENDA_SHARED_DATA_OR_SKIP(model, "photos/brighton_beach/model.laz");
    KORVENDA_PYTHON_OR_SKIP(python, "numpy");
    ScriptRunner runner;
    ASSERT_TRUE(runner.run(QStringLiteral("var pc = project.loadPointCloud(%1);"
                                          "project.calculateDigitalSurfaceModel(pc,"
                                          "    {cellSize: 0.5, smoothing: 0, fill: FillHoleMode.NONE});"
                                          "project.calculateDigitalSurfaceModel(pc,"
                                          "    {cellSize: 0.5, smoothing: 0, fill: FillHoleMode.INNER});")
                               .arg(quoted(model))));
    ASSERT_EQ(runner.project()->pointClouds().size(), 1u);
    ASSERT_EQ(runner.project()->meshes().size(), 2u);
    const HolmvarenPointCloud::Ptr cloud = runner.project()->pointClouds()[0];
    const auto none = std::dynamic_pointer_cast<HolmvarenMeshCloud>(runner.project()->meshes()[0]);
    const auto inner = std::dynamic_pointer_cast<HolmvarenMeshCloud>(runner.project()->meshes()[1]);
    ASSERT_TRUE(none && inner);

    // The local coordinates as single-precision triples, and our grid row by row.
    QByteArray points;
    for (const PointXYZRGBL *p = cloud->pointsBegin(); p != cloud->pointsEnd(); ++p)
        for (const float v : {p->x, p->y, p->z})
            points.append(reinterpret_cast<const char *>(&v), sizeof v);
    const QString pointsPath = runner.dir().filePath(QStringLiteral("points.f32"));
    korvenda::test::writeFile(pointsPath, points);
    const Eigen::MatrixXd &grid = none->heightGrid();
    const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> rowMajor = grid;
    const QString gridPath = runner.dir().filePath(QStringLiteral("grid.f64"));
    korvenda::test::writeFile(gridPath, QByteArray(reinterpret_cast<const char *>(rowMajor.data()),
                                                   int(rowMajor.size() * sizeof(double))));
    const Origin &g = none->origin();
    const Origin &o = cloud->origin();
    QByteArray output;
    ASSERT_EQ(korvenda::test::runTool(python,
                                      {QStringLiteral("-c"), QString::fromLatin1(kCellMeans), pointsPath, gridPath,
                                       QString::number(grid.rows()), QString::number(grid.cols()),
                                       QString::number(0.5), QString::number(g.x - o.x, 'g', 17),
                                       QString::number(g.y - o.y, 'g', 17), QString::number(g.z - o.z, 'g', 17)},
                                      &output),
              0);
    EXPECT_TRUE(output.startsWith("cells ")) << output.toStdString();

    // Hole filling inside the hull only adds heights, and only inside the hull.
    ASSERT_EQ(inner->heightGrid().rows(), grid.rows());
    ASSERT_EQ(inner->heightGrid().cols(), grid.cols());
    std::vector<Geometry::Hull::Point> cells;
    for (Eigen::Index r = 0; r < grid.rows(); ++r)
        for (Eigen::Index c = 0; c < grid.cols(); ++c)
            if (std::isfinite(grid(r, c)))
                cells.push_back({float(c), float(r)});
    std::vector<Eigen::Vector2i> polygon;
    for (std::size_t i : Geometry::Hull::calculateConcave(cells, HolDsmCalculation::HullLengthFactor))
        polygon.emplace_back(int(cells[i].x), int(cells[i].y));
    const auto inside = Geometry::Hull::insidePolygon(polygon, grid.rows(), grid.cols());
    int gained = 0;
    for (Eigen::Index r = 0; r < grid.rows(); ++r) {
        for (Eigen::Index c = 0; c < grid.cols(); ++c) {
            const double measured = grid(r, c);
            const double filled = inner->heightGrid()(r, c);
            if (std::isfinite(measured)) {
                ASSERT_EQ(filled, measured) << r << "," << c;
            } else if (std::isfinite(filled)) {
                ASSERT_TRUE(inside(r, c)) << r << "," << c;
                ++gained;
            }
        }
    }
    EXPECT_GT(gained, 0);
}

} // namespace
