#include "model/HolmvarenProject.h"
#include "tests/js/ScriptRunner.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using korvenda::test::quoted;
using korvenda::test::ScriptRunner;

namespace {

// A 4 x 2 PNG of half-unit pixels whose top-left pixel centre is (100.25, 200.75).
void writeSmallOrthophoto(const QString &path, const QString &worldFile)
{
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path));
    korvenda::test::writeFile(worldFile, "0.5\n0\n0\n-0.5\n100.25\n200.75\n");
}

} // namespace

TEST(ScriptOrthophoto, LoadsAGeoreferencedImage)
{
    korvenda::test::TempDir dir;
    writeSmallOrthophoto(dir.filePath("site.png"), dir.filePath("site.pgw"));
    ScriptRunner runner;
    EXPECT_EQ(runner.logged(QStringLiteral(
                  "var o = project.loadOrthophoto(%1);"
                  "console.log(o.name, JSON.stringify(o.size), o.resolution, JSON.stringify(o.rect));"
                  "console.log(project.orthophotos.length, project.orthophotos[0] === o);"
                  "o.name = 'plan'; console.log(o.name);"
                  "o.remove(); console.log(project.orthophotos.length, JSON.stringify(o.name));"
                  "try { o.rect } catch (e) { console.log(e.name + ': ' + e.message) }")
                                .arg(quoted(dir.filePath("site.png")))),
              (QStringList{"site {\"width\":4,\"height\":2} 0.5 {\"x\":100,\"y\":201,\"width\":2,\"height\":1}",
                           "1 true", "plan", "0 \"\"",
                           "ReferenceError: This object is no longer referencing valid C++ object"}));
    EXPECT_TRUE(runner.project()->dofs().empty());
}

TEST(ScriptOrthophoto, UnreadableFilesAreErrorsAndChangeNothing)
{
    korvenda::test::TempDir dir;
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(dir.filePath("bare.png")));
    ScriptRunner runner;
    const QStringList printed = runner.logged(
        QStringLiteral("function tryIt(f) { try { console.log('ok', f()) } catch (e) { console.log(e.name + ': ' + e.message) } }"
                       "tryIt(function () { return project.loadOrthophoto(%1) });"
                       "tryIt(function () { return project.loadOrthophoto(%2) });"
                       "tryIt(function () { return project.loadOrthophoto(%3) });"
                       "console.log(project.orthophotos.length);")
            .arg(quoted(dir.filePath("plan.docx")), quoted(dir.filePath("bare.png")),
                 quoted(dir.filePath("missing.tif"))));
    ASSERT_EQ(printed.size(), 4);
    EXPECT_EQ(printed[0], QStringLiteral("Error: DOF load - Unsupported format"));
    EXPECT_EQ(printed[1], QStringLiteral("Error: World Info could not be loaded"));
    EXPECT_TRUE(printed[2].startsWith(QStringLiteral("Error: "))) << printed[2].toStdString();
    EXPECT_EQ(printed[3], QStringLiteral("0"));
    EXPECT_TRUE(runner.project()->dofs().empty());
}

TEST(ScriptOrthophoto, GeoTiffGeometryAgreesWithGdal)
{
    KORVENDA_SHARED_DATA_OR_SKIP(tif, "raster/pdal/byte.tif");
    KORVENDA_TOOL_OR_SKIP(gdalinfo, "gdalinfo");
    QByteArray json;
    ASSERT_EQ(korvenda::test::runTool(gdalinfo, {QStringLiteral("-json"), tif}, &json), 0);
    const QJsonObject info = QJsonDocument::fromJson(json).object();
    const QJsonArray size = info.value(QStringLiteral("size")).toArray();
    const QJsonArray gt = info.value(QStringLiteral("geoTransform")).toArray();
    ASSERT_EQ(gt.size(), 6);

    ScriptRunner runner;
    const QStringList printed = runner.logged(
        QStringLiteral("var o = project.loadOrthophoto(%1); var r = o.rect;"
                       "console.log(o.size.width, o.size.height, o.resolution, r.x, r.y, r.width, r.height);")
            .arg(quoted(tif)));
    ASSERT_EQ(printed.size(), 1);
    const QStringList values = printed[0].split(QLatin1Char(' '));
    ASSERT_EQ(values.size(), 7) << printed[0].toStdString();
    EXPECT_EQ(values[0].toInt(), size.at(0).toInt());
    EXPECT_EQ(values[1].toInt(), size.at(1).toInt());
    EXPECT_DOUBLE_EQ(values[2].toDouble(), gt.at(1).toDouble());
    EXPECT_NEAR(values[3].toDouble(), gt.at(0).toDouble(), 1e-6);
    EXPECT_NEAR(values[4].toDouble(), gt.at(3).toDouble(), 1e-6);
    EXPECT_NEAR(values[5].toDouble(), gt.at(1).toDouble() * size.at(0).toInt(), 1e-6);
    EXPECT_NEAR(values[6].toDouble(), -gt.at(5).toDouble() * size.at(1).toInt(), 1e-6);
}

TEST(ScriptOrthophoto, SavesWithAWorldFileInTilesOrWhole)
{
    korvenda::test::TempDir dir;
    writeSmallOrthophoto(dir.filePath("site.png"), dir.filePath("site.pgw"));
    ScriptRunner runner;
    const QStringList printed = runner.logged(
        QStringLiteral("function tryIt(f) { try { console.log('ok', f()) } catch (e) { console.log(e.name + ': ' + e.message) } }"
                       "var o = project.loadOrthophoto(%1);"
                       "tryIt(function () { return o.save(%2, {split: false}) });"
                       "tryIt(function () { return o.save(%3, {maxTileSize: 2}) });"
                       "tryIt(function () { return o.save(%4, {split: 1}) });"
                       "tryIt(function () { return o.save(%4, {maxTileSize: '2'}) });"
                       "tryIt(function () { return o.save(%4, {maxTileSize: 0.5}) });"
                       "tryIt(function () { return o.save(%4, {maxTileSize: Infinity}) });"
                       "tryIt(function () { return o.save(%5) });")
            .arg(quoted(dir.filePath("site.png")), quoted(dir.filePath("o.jpg")), quoted(dir.filePath("t.png")),
                 quoted(dir.filePath("bad.png")), quoted(dir.filePath("o.bmp"))));
    EXPECT_EQ(printed, (QStringList{"ok true", "ok true", "TypeError: 'split' is not a boolean",
                                    "TypeError: 'maxTileSize' is not a number",
                                    "RangeError: 'maxTileSize' must be at least 1",
                                    "RangeError: 'maxTileSize' must be finite",
                                    "Error: DOF save - Unsupported format"}));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("o.jpg")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("o.jgw")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("t-1.png")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("t-2.png")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("bad.png")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("o.bmp")));

    KORVENDA_TOOL_OR_SKIP(gdalinfo, "gdalinfo");
    QByteArray json;
    ASSERT_EQ(korvenda::test::runTool(gdalinfo, {QStringLiteral("-json"), dir.filePath("o.jpg")}, &json), 0);
    const QJsonObject info = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(info.value(QStringLiteral("size")).toArray(), (QJsonArray{4, 2}));
    EXPECT_EQ(info.value(QStringLiteral("geoTransform")).toArray(), (QJsonArray{100.0, 0.5, 0.0, 201.0, 0.0, -0.5}));
}

// A window of the 4 x 2 orthophoto at a coarser resolution becomes a new
// orthophoto of the asked size and grid; wrong options add nothing.
TEST(ScriptOrthophoto, ExtractsAWindowAtAChosenResolution)
{
    korvenda::test::TempDir dir;
    writeSmallOrthophoto(dir.filePath("site.png"), dir.filePath("site.pgw"));
    ScriptRunner runner;
    const QStringList printed = runner.logged(
        korvenda::test::kTryIt +
        QStringLiteral("var o = project.loadOrthophoto(%1);"
                       "var w = o.extract({x: 100.5, y: 201, width: 3, height: 1.9, resolution: 1});"
                       "console.log(JSON.stringify(w.size), w.resolution, JSON.stringify(w.rect),"
                       "            project.orthophotos.length, project.orthophotos[1] === w,"
                       "            JSON.stringify(o.size));"
                       "var good = {x: 100, y: 201, width: 2, height: 2, resolution: 0.5};"
                       "[['x', undefined], ['y', 'a'], ['x', NaN], ['y', -Infinity], ['width', 0.5],"
                       " ['height', 0], ['height', 3e9], ['resolution', 0], ['resolution', -1],"
                       " ['resolution', undefined]].forEach(function (c) {"
                       "    var options = Object.assign({}, good); options[c[0]] = c[1];"
                       "    tryIt(function () { return o.extract(options) }) });"
                       "tryIt(function () { return o.extract(5) });"
                       "console.log(project.orthophotos.length);"
                       "o.remove(); tryIt(function () { return o.extract(good) });")
            .arg(quoted(dir.filePath("site.png"))));
    EXPECT_EQ(printed,
              (QStringList{"{\"width\":3,\"height\":1} 1 {\"x\":100.5,\"y\":201,\"width\":3,\"height\":1} 2 true "
                           "{\"width\":4,\"height\":2}",
                           "TypeError: 'x' is not a number", "TypeError: 'y' is not a number",
                           "RangeError: 'x' must be finite", "RangeError: 'y' must be finite",
                           "RangeError: 'width' must be at least 1", "RangeError: 'height' must be at least 1",
                           "RangeError: 'height' must be at most 2147483647",
                           "RangeError: 'resolution' must be greater than 0",
                           "RangeError: 'resolution' must be greater than 0",
                           "TypeError: 'resolution' is not a number", "TypeError: 'x' is not a number", "2",
                           "ReferenceError: This object is no longer referencing valid C++ object"}));
}
