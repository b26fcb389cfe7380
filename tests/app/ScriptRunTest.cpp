#include "core/Approximator.h"
#include "crs/HolmvarenCRS.h"
#include "crs/HolmvarenCRSOperation.h"
#include "io/import/ExifTelemetryImporter.h"
#include "model/HolmvarenImageSet.h"
#include "tests/app/ProgramFixture.h"
#include "tests/common/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstring>

// Whole scripts through `korvenda --script`, checked against the files they
// write and against the program's own C++ operations.
namespace {

using korvenda::test::Program;

// The point count in the header of a LAS or LAZ file; -1 when it is none.
qint64 lasHeaderPointCount(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray header = file.read(375);
    if (header.size() < 227 || !header.startsWith("LASF"))
        return -1;
    // LAS 1.4 keeps a 64-bit count of its own; older versions a 32-bit one.
    if (header.at(25) >= 4 && header.size() >= 255) {
        quint64 count = 0;
        std::memcpy(&count, header.constData() + 247, sizeof count);
        return static_cast<qint64>(count);
    }
    quint32 legacy = 0;
    std::memcpy(&legacy, header.constData() + 107, sizeof legacy);
    return legacy;
}

QStringList lines(const QByteArray &output)
{
    return QString::fromUtf8(output).split('\n', Qt::SkipEmptyParts);
}

} // namespace

// Saves the cloud of argv[1] as model.las, .laz, .ply and .e57 in argv[2],
// loads the E57 back and merges it with the original, printing the counts.
const QString kConvertCloud = QStringLiteral(
    "project.setCoordinateSystem(32615);"
    "var pc = project.loadPointCloud(argv[1]);"
    "console.log(pc.size);"
    "['las', 'laz', 'ply', 'e57'].forEach(function (suffix) {"
    "    console.log(suffix, pc.save(argv[2] + '/model.' + suffix)) });"
    "var back = project.loadPointCloud(argv[2] + '/model.e57');"
    "var merged = project.mergePointClouds([pc, back]);"
    "console.log(back.size, merged.size, project.pointClouds.length);");

// A dense cloud converted to every writable format; each file holds all its
// points, and the E57 loads back and merges with the original.
TEST_F(Program, ScriptConvertsACloudToEveryFormat)
{
    KORVENDA_SHARED_DATA_OR_SKIP(laz, "photos/brighton_beach/model.laz");
    korvenda::test::TempDir out;
    // About 3 s on an idle machine; a busy one (parallel tests) may take far longer.
    const Run result = runScript(kConvertCloud, {laz, out.path()}, 600000);
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(lines(result.standardOutput),
              (QStringList{"940393", "las true", "laz true", "ply true", "e57 true", "940393 1880786 3"}));
    EXPECT_EQ(lasHeaderPointCount(out.filePath("model.las")), 940393);
    EXPECT_EQ(lasHeaderPointCount(out.filePath("model.laz")), 940393);
}

// Other programs read what the conversion writes (a small cloud: the peers
// take seconds per million points).
TEST_F(Program, ScriptConvertedCloudsReadInOtherPrograms)
{
    KORVENDA_SHARED_DATA_OR_SKIP(laz, "pointclouds/laz/laz/simple.laz");
    korvenda::test::TempDir out;
    const Run result = runScript(kConvertCloud, {laz, out.path()});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    ASSERT_EQ(lines(result.standardOutput).value(0), QStringLiteral("1065"));

    KORVENDA_PYTHON_OR_SKIP(python, "open3d", "numpy");
    QByteArray count;
    ASSERT_EQ(korvenda::test::runTool(python,
                                      {"-c",
                                       "import sys, open3d as o3d\n"
                                       "print(len(o3d.io.read_point_cloud(sys.argv[1]).points))",
                                       out.filePath("model.ply")},
                                      &count),
              0);
    EXPECT_EQ(count.trimmed(), QByteArray("1065"));

    const QString peers = QStringLiteral(KORVENDA_SOURCE_DIR "/tests/peers");
    KORVENDA_TOOL_OR_SKIP(node, "node");
    if (!QFileInfo::exists(peers + "/node_modules/@loaders.gl/las/package.json"))
        GTEST_SKIP() << "Node peer modules missing: run npm ci in tests/peers (scripts/setup does)";
    for (const char *name : {"model.las", "model.laz"}) {
        QByteArray info;
        ASSERT_EQ(korvenda::test::runTool(node, {peers + "/las-info.js", out.filePath(name)}, &info), 0) << name;
        EXPECT_EQ(QJsonDocument::fromJson(info).object().value("count").toInt(), 1065) << name;
    }
}

// The example script converts a cloud and refuses what is no EPSG code.
TEST_F(Program, ConvertCloudExampleWritesTheOtherFormat)
{
    KORVENDA_SHARED_DATA_OR_SKIP(laz, "pointclouds/laz/laz/simple.laz");
    korvenda::test::TempDir out;
    const QString example = QStringLiteral(KORVENDA_SOURCE_DIR "/examples/convert_cloud.js");
    const QString las = out.filePath("simple.las");
    Run result = run({"--script", example, "--", laz, las, "32615"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(lines(result.standardOutput), QStringList{"Wrote 1065 points of " + laz + " to " + las});
    EXPECT_EQ(lasHeaderPointCount(las), 1065);

    result = run({"--script", example, "--", laz, out.filePath("other.las"), "utm"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.standardError.contains("Not an EPSG code: utm")) << result.standardError.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out.filePath("other.las")));
}

// The telemetry a script imports from the photographs is what the C++
// import gives the same photographs; a record held across a second import
// still reads.
TEST_F(Program, ScriptTelemetryMatchesTheProgramsImport)
{
    KORVENDA_SHARED_DATA_OR_SKIP(photos, "photos/brighton_beach/images");
    const Run result = runScript(QStringLiteral(
        "project.loadImages(argv[1]); project.setCoordinateSystem(32615);"
        "var status = project.loadTelemetry(TelemetryFormat.Exif);"
        "var held = project.getTelemetry(0);"
        "var again = project.loadTelemetry(TelemetryFormat.Exif, {coordinateSystem: 4326});"
        "console.log(status, again, held === project.getTelemetry(0), isNaN(held.x));"
        "console.log(JSON.stringify(project.getTelemetry().map(function (t) {"
        "    return [t.id, t.x, t.y, t.z, t.yaw, t.pitch, t.roll] })));"),
        {photos});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    const QStringList printed = lines(result.standardOutput);
    ASSERT_EQ(printed.size(), 2);
    EXPECT_EQ(printed[0], QStringLiteral("2 2 true false"));
    const QJsonArray records = QJsonDocument::fromJson(printed[1].toUtf8()).array();

    HolmvarenImageSet images;
    Approximator::Run run;
    HolmvarenImageSet::loadImagesFromDirectory(images, QDir(photos), run.root());
    const HolmvarenCRS wgs84 = HolmvarenCRS::fromAuthorityCode("EPSG", "4326");
    const HolmvarenCRS utm = HolmvarenCRS::fromAuthorityCode("EPSG", "32615");
    const auto operations = HolmvarenCRS::Operation::list(wgs84, utm, HolmvarenCRS::Operation::ListContext());
    ASSERT_FALSE(operations.empty());
    ExifTelemetryImporter importer(&images);
    importer.setFixedOperationSettings(operations.front(), utm);
    ASSERT_EQ(importer.import(run.root(), nullptr), DsvImporter::Success);

    const auto &bundle = *images.bundle();
    ASSERT_EQ(records.size(), 18);
    ASSERT_EQ(bundle.poses_prior.size(), 18u);
    for (const QJsonValue &value : records) {
        const QJsonArray record = value.toArray();
        const auto view = bundle.views.find(static_cast<Bundle::Id>(record[0].toInt()));
        ASSERT_NE(view, bundle.views.end());
        const PosePrior &prior = bundle.poses_prior.at(view->second.id_pose);
        SCOPED_TRACE(view->second.image_path.toStdString());
        EXPECT_DOUBLE_EQ(record[1].toDouble(), prior.position.x());
        EXPECT_DOUBLE_EQ(record[2].toDouble(), prior.position.y());
        EXPECT_DOUBLE_EQ(record[3].toDouble(), prior.position.z());
        EXPECT_DOUBLE_EQ(record[4].toDouble(), prior.yaw);
        EXPECT_DOUBLE_EQ(record[5].toDouble(), prior.pitch);
        EXPECT_DOUBLE_EQ(record[6].toDouble(), prior.roll);
    }
}

// Closed outlines of a drawing another program wrote come back as polygons
// of absolute plan coordinates; a missing drawing is an error, a file type
// without outlines none.
TEST_F(Program, ScriptImportsTheClosedOutlinesOfADrawing)
{
    KORVENDA_PYTHON_OR_SKIP(python, "ezdxf");
    korvenda::test::TempDir dir;
    ASSERT_EQ(korvenda::test::runTool(
                  python,
                  {"-c",
                   "import sys, ezdxf\n"
                   "doc = ezdxf.new('R2010')\n"
                   "msp = doc.modelspace()\n"
                   "msp.add_lwpolyline([(512345.25, 5401234.5), (512355.25, 5401234.5), (512355.25, 5401244.5),"
                   " (512345.25, 5401244.5)], close=True)\n"
                   "msp.add_lwpolyline([(0, 0), (1, 0), (1, 1)], close=False)\n"
                   "doc.saveas(sys.argv[1])\n",
                   dir.filePath("plan.dxf")}),
              0);
    ASSERT_TRUE(QFile::copy(dir.filePath("plan.dxf"), dir.filePath("PLAN.DXF")));
    const Run result = runScript(
        QStringLiteral("function show(polygons) { return polygons.length + ' ' + polygons.map(function (p) {"
                       "    return p.vertices.map(function (v) { return v.x + ',' + v.y }).join(' ') }).join('|') }"
                       "console.log(show(io.importPolygons(argv[1])));"
                       "console.log(show(io.importPolygons(argv[2])));"
                       "try { io.importPolygons(argv[3]) } catch (e) { console.log(e.name) }"
                       "console.log(io.importPolygons(argv[4]));"),
        {dir.filePath("plan.dxf"), dir.filePath("PLAN.DXF"), dir.filePath("missing.dxf"), dir.filePath("plan.shp")});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    const QString outline =
        QStringLiteral("1 512345.25,5401234.5 512355.25,5401234.5 512355.25,5401244.5 512345.25,5401244.5");
    EXPECT_EQ(lines(result.standardOutput), (QStringList{outline, outline, "Error", "null"}));
}
