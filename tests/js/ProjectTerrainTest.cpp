#include "crs/CsHandler.h"
#include "io/dxf/DxfContourExport.h"
#include "model/HolmvarenProject.h"
#include "model/HolmvarenTransverseProfile.h"
#include "tests/js/ScriptRunner.h"
#include "tests/products/TerrainFixtures.h"

#include <cmath>

#include <gtest/gtest.h>

using korvenda::test::kTryIt;
using korvenda::test::quoted;
using korvenda::test::ScriptRunner;

namespace {

// Ground along x from 0 to 30 with cross lines every metre, z = 0.1 x.
HolmvarenPointCloud::Ptr ground(const QString &name)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->name = name;
    cloud->setOrigin(Origin{600000.0, 5000000.0, 200.0});
    const auto add = [&](float x, float y) {
        PointXYZRGBL p;
        p.x = x;
        p.y = y;
        p.z = 0.1f * x;
        cloud->addPoint(p, false);
    };
    for (float x = 0.0f; x <= 30.0f; x += 0.05f) {
        add(x, 0.0f);
        if (std::fmod(x + 0.01f, 1.0f) < 0.05f)
            for (float y = -45.0f; y <= 45.0f; y += 0.1f)
                add(x, y);
    }
    cloud->resetHistory();
    return cloud;
}

TEST(ScriptTerrain, Contours)
{
    ScriptRunner runner;
    runner.project()->addMesh(korvenda::test::makeGridSurface(
        20, 20, 0.5f, Origin{100.0, 200.0, 10.0}, [](double x, double y) { return 0.2 * x + 0.1 * y; }));
    const QStringList printed = runner.logged(
        kTryIt + QStringLiteral("var dsm = project.digitalSurfaceModels[0];"
                                "tryIt(function () { return project.calculateContours(dsm, 0.5).name });"
                                "tryIt(function () { return project.calculateContours(dsm, 0) });"
                                "tryIt(function () { return project.calculateContours(dsm, -1) });"
                                "tryIt(function () { return project.calculateContours(dsm, NaN) });"
                                "tryIt(function () { return project.calculateContours(null, 1) });"
                                "console.log(project.contours.length);"));
    EXPECT_EQ(printed, (QStringList{
                           "ok Contour Lines_0.5",
                           "RangeError: 'equidistance' must be greater than 0",
                           "RangeError: 'equidistance' must be greater than 0",
                           "RangeError: 'equidistance' must be finite",
                           "Error: digital_surface_model is not a DigitalSurfaceModel",
                           "1",
                       }));
    ASSERT_EQ(runner.project()->contourLines().size(), 1u);
    // Heights 10 to 12.85: levels 20 (10 m, the corner) to 25 (12.5 m).
    const auto &lines = runner.project()->contourLines()[0]->lines();
    EXPECT_EQ(lines.firstKey(), 20);
    EXPECT_EQ(lines.lastKey(), 25);
}

TEST(ScriptTerrain, ProfileArgumentsAndOptions)
{
    ScriptRunner runner;
    runner.project()->addPointCloud(ground(QStringLiteral("a")));
    runner.project()->addPointCloud(ground(QStringLiteral("b")));
    const QStringList printed = runner.logged(
        kTryIt + QStringLiteral(
                     "var a = project.pointClouds[0], b = project.pointClouds[1];"
                     "var line = [Vector2(600000, 5000000), Vector2(600025, 5000000)];"
                     "tryIt(function () { return project.calculateProfile(a, line).name });"
                     "tryIt(function () { var p = project.calculateProfile(a, line,"
                     "    {transverse: true, transverseLength: 30});"
                     "  return p.name + ' ' + p.transverseProfiles.length });"
                     "tryIt(function () { return project.calculateProfile(a, line,"
                     "    {transverse: true, transverseDistance: 20, transverseLength: {left: 20, right: 40}}).name });"
                     "tryIt(function () { return project.calculateProfile([a, b], line).map(function (p) {"
                     "    return p.name }).join() });"
                     "tryIt(function () { return project.calculateProfile(a, line, {transverseLength: '30'}) });"
                     "tryIt(function () { return project.calculateProfile(a, line, {transverseLength: {left: 20}}) });"
                     "tryIt(function () { return project.calculateProfile(a, line, {transverseLength: -1}) });"
                     "tryIt(function () { return project.calculateProfile(a, [Vector2(600000, 5000000)]) });"
                     "tryIt(function () { return project.calculateProfile(a, [line[0], Vector3(1, 2, 3)]) });"
                     "tryIt(function () { return project.calculateProfile(line[0], line) });"
                     "tryIt(function () { return project.calculateProfile([a, line[0]], line) });"
                     "tryIt(function () { return project.calculateProfile(a, line, {pointsDistance: 0}) });"
                     "tryIt(function () { return project.calculateProfile(a, line, {transverse: 1}) });"
                     "tryIt(function () { return project.calculateProfile(a, line,"
                     "    {transverse: true, transverseDistance: NaN}) });"
                     "tryIt(function () { return project.calculateProfile(a,"
                     "    [Vector2(0, 0), Vector2(10, 0)]) });"
                     "console.log(project.profiles.length);"));
    EXPECT_EQ(printed, (QStringList{
                           "ok Profile 1",
                           "ok Profile 2 3",
                           "ok Profile 3",
                           "ok Profile 4,Profile 5",
                           "TypeError: 'transverseLength' is not a number or an object with properties 'left' and 'right'",
                           "TypeError: 'transverseLength' is not a number or an object with properties 'left' and 'right'",
                           "RangeError: 'transverseLength' must be at least 0",
                           "TypeError: 'definitionLine' is not a an array of Vector2",
                           "TypeError: 'definitionLine' is not a an array of Vector2",
                           "TypeError: point_cloud is not a PointCloud or an array of PointClouds",
                           "TypeError: point_cloud is not a PointCloud or an array of PointClouds",
                           "RangeError: 'pointsDistance' must be greater than 0",
                           "TypeError: 'transverse' is not a boolean",
                           "RangeError: 'transverseDistance' must be finite",
                           "ok undefined",
                           "5",
                       }));

    // The transverse lengths reached the calculation.
    std::vector<std::pair<float, float>> widths;
    for (const auto &profile : runner.project()->profiles())
        if (const auto t = std::dynamic_pointer_cast<HolmvarenTransverseProfile>(profile))
            widths.emplace_back(t->transverseDistanceLeft, t->transverseDistanceRight);
    EXPECT_EQ(widths, (std::vector<std::pair<float, float>>{{30, 30}, {30, 30}, {30, 30}, {20, 40}, {20, 40}}));
    // Two clouds in one call: one id each, the same group ids.
    const auto &all = runner.project()->profiles();
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all[8]->cloudId, runner.project()->pointClouds()[0]->id());
    EXPECT_EQ(all[9]->cloudId, runner.project()->pointClouds()[1]->id());
    EXPECT_EQ(all[8]->groupId, all[9]->groupId);
    EXPECT_NE(all[8]->id(), all[9]->id());
}

// Compares our contour lines (DXF, read by ezdxf) with gdal_contour's (GeoPackage, read by OGR) per
// level: argv dxf, gpkg, tif, dsm origin x, y, cell size. Lengths are compared
// per level of 50 m or more (the two stop differently at the edges of the
// data, which weighs on short levels) and in total. Our vertices are
// compared with gdal's lines densified to a tenth of a cell, in the frame of
// the DSM's nodes (gdal samples pixel centres).
const char *kCompareContours = R"(
import sys, collections, math
import ezdxf
import numpy as np
from osgeo import gdal, ogr
from scipy.spatial import cKDTree
dxf, gpkg, tif, ox, oy, cell = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6])
gt = gdal.Open(tif).GetGeoTransform()
top = gt[3] + gt[5] * gdal.Open(tif).RasterYSize
shift = (gt[0] + 0.5 * gt[1] - ox, top - 0.5 * gt[5] - oy)

def ogr_lines(path):
    out = collections.defaultdict(list)
    for layer in ogr.Open(path):
        for f in layer:
            pts = np.array(f.GetGeometryRef().GetPoints(), dtype=float)
            if len(pts) >= 2:
                out[round(f.GetField('elev') / 0.5)].append(pts[:, :2])
    return out

def dxf_lines(path):
    out = collections.defaultdict(list)
    for e in ezdxf.readfile(path).modelspace().query('POLYLINE'):
        pts = np.array([(v.dxf.location.x, v.dxf.location.y) for v in e.vertices], dtype=float)
        if len(pts) >= 2:
            out[round(e.dxf.elevation.z / 0.5)].append(pts)
    return out

ours = dxf_lines(dxf)
theirs = ogr_lines(gpkg)
for level in theirs:
    theirs[level] = [p - np.array(shift) for p in theirs[level]]
length = lambda ls: sum(float(np.sum(np.hypot(*np.diff(p, axis=0).T))) for p in ls)
if sorted(ours) != sorted(theirs):
    print('levels differ', sorted(set(ours) ^ set(theirs)))
    sys.exit(0)
worst_length, near, total, total_ours, total_theirs = 0.0, 0, 0, 0.0, 0.0
for level in sorted(ours):
    a, b = length(ours[level]), length(theirs[level])
    if b >= 50:
        worst_length = max(worst_length, abs(a - b) / b)
    total_ours, total_theirs = total_ours + a, total_theirs + b
    dense = []
    for p in theirs[level]:
        for s, e in zip(p[:-1], p[1:]):
            n = max(1, int(math.ceil(np.hypot(*(e - s)) / (cell / 10))))
            t = np.linspace(0, 1, n + 1)[:, None]
            dense.append(s + t * (e - s))
    tree = cKDTree(np.vstack(dense))
    vertices = np.vstack(ours[level])
    d, _ = tree.query(vertices)
    near += int(np.sum(d <= cell * 1.05))
    total += len(vertices)
print('levels %d length %.4f total %.4f near %.4f'
      % (len(ours), worst_length, abs(total_ours - total_theirs) / total_theirs, near / total))
)";

TEST(ScriptTerrain, ContoursBesideGdalContour)
{
    KORVENDA_SHARED_DATA_OR_SKIP(model, "photos/brighton_beach/model.laz");
    KORVENDA_TOOL_OR_SKIP(gdalContour, "gdal_contour");
    KORVENDA_PYTHON_OR_SKIP(python, "osgeo", "scipy", "numpy", "ezdxf");
    ScriptRunner runner;
    const QString tif = runner.dir().filePath(QStringLiteral("dsm.tif"));
    ASSERT_TRUE(runner.run(QStringLiteral("var pc = project.loadPointCloud(%1);"
                                          "var d = project.calculateDigitalSurfaceModel(pc, {cellSize: 0.1});"
                                          "if (!d.save(%2)) throw new Error('not saved');"
                                          "project.calculateContours(d, 0.5);")
                               .arg(quoted(model), quoted(tif))));
    ASSERT_EQ(runner.project()->contourLines().size(), 1u);
    const auto dsm = std::dynamic_pointer_cast<HolmvarenMeshCloud>(runner.project()->meshes().at(0));
    ASSERT_TRUE(dsm);
    const QString dxf = runner.dir().filePath(QStringLiteral("ours.dxf"));
    ASSERT_TRUE(exportContourLinesDxf(runner.project()->contourLines(), dxf, CsHandler::defaultHandler(), true));
    const QString gpkg = runner.dir().filePath(QStringLiteral("gdal.gpkg"));
    ASSERT_EQ(korvenda::test::runTool(gdalContour, {QStringLiteral("-q"), QStringLiteral("-i"), QStringLiteral("0.5"),
                                                    QStringLiteral("-a"), QStringLiteral("elev"), tif, gpkg}),
              0);
    QByteArray output, errors;
    ASSERT_EQ(korvenda::test::runTool(python,
                                      {QStringLiteral("-c"), QString::fromLatin1(kCompareContours), dxf, gpkg, tif,
                                       QString::number(dsm->origin().x, 'g', 17),
                                       QString::number(dsm->origin().y, 'g', 17), QStringLiteral("0.1")},
                                      &output, &errors),
              0)
        << errors.toStdString();
    const QStringList words = QString::fromUtf8(output).simplified().split(QLatin1Char(' '));
    ASSERT_EQ(words.size(), 8) << output.toStdString();
    EXPECT_GT(words[1].toInt(), 5) << output.toStdString();
    EXPECT_LT(words[3].toDouble(), 0.02) << output.toStdString();
    EXPECT_LT(words[5].toDouble(), 0.02) << output.toStdString();
    EXPECT_GE(words[7].toDouble(), 0.95) << output.toStdString();
}

TEST(ScriptTerrain, VolumesInsideAPerimeter)
{
    ScriptRunner runner;
    const Origin origin{100.0, 200.0, 10.0};
    runner.project()->addMesh(korvenda::test::makeGridSurface(21, 21, 0.5f, origin, [](double, double) { return 0.0; }));
    // A 2 x 2 m plateau 1 m high with flanks one cell wide.
    runner.project()->addMesh(korvenda::test::makeGridSurface(
        21, 21, 0.5f, origin, [](double x, double y) { return x >= 4 && x <= 6 && y >= 4 && y <= 6 ? 1.0 : 0.0; }));
    const QStringList printed = runner.logged(
        kTryIt + QStringLiteral(
                     "var ground = project.digitalSurfaceModels[0], pile = project.digitalSurfaceModels[1];"
                     "var square = [Vector2(102, 202), Vector2(108, 202), Vector2(108, 208), Vector2(102, 208)];"
                     "tryIt(function () { var v = project.calculateVolume(ground, pile, square);"
                     "    return [v.fill.toFixed(3), v.cut.toFixed(3), v.net.toFixed(3), v.area2D.toFixed(3)].join(' ') });"
                     "tryIt(function () { var v = project.calculateVolume(pile, ground, square);"
                     "    return [v.fill.toFixed(3), v.cut.toFixed(3), v.net.toFixed(3)].join(' ') });"
                     "tryIt(function () { var v = project.calculateVolume(pile, square);"
                     "    return [v.fill.toFixed(3), v.cut.toFixed(3)].join(' ') });"
                     "tryIt(function () { return project.calculateVolume(ground, pile,"
                     "    [Vector2(102, 202), Vector2(108, 208)]).fill });"
                     "tryIt(function () { return project.calculateVolume(ground, pile, [square[0], Vector3(1, 2, 3)]) });"
                     "tryIt(function () { return project.calculateVolume(ground, pile, []) });"
                     "tryIt(function () { return project.calculateVolume(ground, pile, 5) });"
                     "tryIt(function () { return project.calculateVolume(null, null, square) });"
                     "tryIt(function () { return project.calculateVolume(null, square) });"
                     "console.log(project.volumes.length);"));
    // The one-DSM form is measured against a reference generated under the
    // perimeter: the flat ground around the plateau, though the fixture DSM
    // was put together from vertices without a height grid.
    ASSERT_EQ(printed.size(), 10);
    const QStringList first = printed[0].split(' ');
    ASSERT_EQ(first.size(), 5) << printed[0].toStdString();
    EXPECT_EQ(first[0], QStringLiteral("ok"));
    const double fill = first[1].toDouble();
    // 4 on the plateau, 2 on the four flank strips, 0.25 in the corner cells.
    EXPECT_NEAR(fill, 6.25, 1e-3);
    EXPECT_EQ(first[2], QStringLiteral("0.000"));
    EXPECT_EQ(first[3], first[1]);
    EXPECT_EQ(first[4], QStringLiteral("36.000"));
    EXPECT_EQ(printed[1], QStringLiteral("ok 0.000 %1 -%1").arg(first[1]));
    EXPECT_EQ(printed.mid(2), (QStringList{
                                  "ok 6.250 0.000",
                                  "ok 0",
                                  "TypeError: 'perimeter' is not a an array of Vector2",
                                  "TypeError: 'perimeter' is not a an array of Vector2",
                                  "TypeError: 'perimeter' is not a an array of Vector2",
                                  "Error: digital_surface_model is not a DigitalSurfaceModel",
                                  "Error: digital_surface_model is not a DigitalSurfaceModel",
                                  "4",
                              }));
}

} // namespace
