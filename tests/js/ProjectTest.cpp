#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenProject.h"
#include "tests/js/ScriptRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using korvenda::test::quoted;
using korvenda::test::ScriptRunner;

namespace {

// Sample photographs rendered once for the suite.
class ScriptProject : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sPhotos = new korvenda::test::TempDir;
        ASSERT_EQ(korvenda::test::runTool(QStringLiteral(KORVENDA_SAMPLE_IMAGES), {sPhotos->path()}), 0);
    }
    static void TearDownTestSuite()
    {
        delete sPhotos;
        sPhotos = nullptr;
    }

    void SetUp() override { mPreviousDirectory = QDir::currentPath(); }
    void TearDown() override { QDir::setCurrent(mPreviousDirectory); }

    static QString photos() { return sPhotos->path(); }

    static korvenda::test::TempDir *sPhotos;
    QString mPreviousDirectory;
};

korvenda::test::TempDir *ScriptProject::sPhotos = nullptr;

} // namespace

TEST_F(ScriptProject, NewProjectIsEmpty)
{
    ScriptRunner runner;
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    EXPECT_EQ(runner.logged(QStringLiteral(
                  "console.log(project.images.length, project.path, project.workingDirectory,"
                  " project.getTelemetry().length, project.getImage(0), project.getTelemetry(0));")),
              QStringList{QStringLiteral("0 undefined undefined 0 undefined undefined")});
}

TEST_F(ScriptProject, LoadImagesTakesTheJpegFilesOfTheFolder)
{
    korvenda::test::TempDir folder;
    const QStringList names = QDir(photos()).entryList({"*.jpg"}, QDir::Files, QDir::Name);
    ASSERT_GE(names.size(), 3);
    ASSERT_TRUE(QFile::copy(QDir(photos()).filePath(names[0]), folder.filePath("b.JPG")));
    ASSERT_TRUE(QFile::copy(QDir(photos()).filePath(names[1]), folder.filePath("a.jpeg")));
    korvenda::test::writeFile(folder.filePath("notes.txt"), "x");
    korvenda::test::writeFile(folder.filePath("sub/c.jpg"), "x");

    ScriptRunner runner;
    EXPECT_EQ(runner.logged(QStringLiteral(
                  "project.loadImages(%1);"
                  "console.log(project.workingDirectory === %1, project.images.map(function (i) { return i.name }).join());"
                  "var first = project.getImage(0); console.log(first.path === %2);")
                                .arg(quoted(folder.path()), quoted(folder.filePath("a.jpeg")))),
              (QStringList{"true a,b", "true"}));
    EXPECT_EQ(QDir::currentPath(), folder.path());
    EXPECT_EQ(runner.project()->imageSet()->bundle()->views.size(), 2u);
}

TEST_F(ScriptProject, RecordsAreRebuiltWhenTheImagesChange)
{
    korvenda::test::TempDir empty;
    ScriptRunner runner;
    EXPECT_EQ(runner.logged(QStringLiteral(
                  "project.loadImages(%1); var before = project.getImage(0);"
                  "console.log(project.images.length, project.images[0] === before, project.getImage(99));"
                  "project.loadImages(%1); console.log(project.getImage(0) === before);"
                  "project.loadImages(%2); console.log(project.images.length);")
                                .arg(quoted(photos()), quoted(empty.path()))),
              (QStringList{"9 true undefined", "false", "0"}));
}

TEST_F(ScriptProject, LoadingAMissingFolderRaisesAndKeepsTheImages)
{
    korvenda::test::TempDir missingParent;
    ScriptRunner runner;
    EXPECT_EQ(runner.logged(QStringLiteral(
                  "project.loadImages(%1);"
                  "try { project.loadImages(%2) } catch (e) { console.log(e) }"
                  "console.log(project.images.length, project.workingDirectory === %1);")
                                .arg(quoted(photos()), quoted(missingParent.filePath("none")))),
              (QStringList{"Error: Folder does not exist: " + missingParent.filePath("none"), "9 true"}));
}

TEST_F(ScriptProject, SaveWritesToThePathTheProjectWasGiven)
{
    korvenda::test::TempDir target;
    ScriptRunner runner;
    EXPECT_EQ(runner.logged(QStringLiteral(
                  "try { project.save() } catch (e) { console.log(e) }"
                  "try { project.save(%1) } catch (e) { console.log(e) }"
                  "project.loadImages(%2); project.save(%3); console.log(project.path === %3);"
                  "project.save(); console.log(project.workingDirectory === %2);")
                                .arg(quoted(target.filePath("p.txt")), quoted(photos()), quoted(target.filePath("p.Kvp")))),
              (QStringList{"Error: Filename not set!", "Error: Unknown file extension", "true", "true"}));
    EXPECT_TRUE(QFileInfo::exists(target.filePath("p.Kvp")));
    EXPECT_FALSE(QFileInfo::exists(target.filePath("p.txt")));

    const std::shared_ptr<HolmvarenProject> loaded = HolmvarenProject::load(target.filePath("p.Kvp"), nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->imageSet()->bundle()->views.size(), 9u);
}

TEST_F(ScriptProject, SaveWritesTheOlderFormatBySuffix)
{
    korvenda::test::TempDir target;
    ScriptRunner runner;
    EXPECT_EQ(runner.logged(QStringLiteral("project.loadImages(%1); project.save(%2); console.log(project.path === %2);")
                                .arg(quoted(photos()), quoted(target.filePath("old.Kvproject")))),
              QStringList{"true"});
    const std::shared_ptr<HolmvarenProject> loaded =
        HolmvarenProject::load(target.filePath("old.Kvproject"), nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name(), QStringLiteral("old"));
    EXPECT_EQ(loaded->imageSet()->bundle()->views.size(), 9u);
}

// The positions of the images' own metadata and those of a text file with
// the same latitudes and longitudes (100 m higher) give the same plan
// positions; a telemetry record a script holds stays the same object and
// reads the new values.
TEST_F(ScriptProject, TelemetryFromTheImagesAndFromATextFileAgree)
{
    korvenda::test::TempDir folder;
    ScriptRunner runner;
    const QStringList printed = runner.logged(
        korvenda::test::kTryIt +
        QStringLiteral(
            "project.loadImages(%1); project.setCoordinateSystem(32632);"
            "console.log(project.getTelemetry().length, project.loadTelemetry(TelemetryFormat.Exif),"
            "            ImportStatus.Success);"
            "var held = project.getTelemetry(4), x = held.x, y = held.y, z = held.z;"
            "console.log(project.getTelemetry().length, Math.round(x), Math.round(y), z);"
            "var lines = project.images.map(function (image) {"
            "    var gps = image.metadata.gps;"
            "    return [image.name + '.jpg', gps.latitude, gps.longitude, gps.altitude + 100].join(';') });"
            "fs.writefile(%2, '# name;lat;lon;alt\\n' + lines.join('\\n') + '\\n');"
            "var columns = [TelemetryColumnType.IMAGE, TelemetryColumnType.LAT, TelemetryColumnType.LON,"
            "               TelemetryColumnType.ALT];"
            "console.log(project.loadTelemetry(TelemetryFormat.Custom,"
            "                                  {path: %2, delimiter: ';', columns: columns, coordinateSystem: 4326}));"
            "console.log(project.getTelemetry(4) === held, Math.abs(held.x - x) < 1e-6,"
            "            Math.abs(held.y - y) < 1e-6, held.z - z);")
            .arg(quoted(photos()), quoted(folder.filePath("gnss.csv"))));
    // The sample site lies in Zurich, at about 465400 E, 5247150 N of UTM zone 32.
    ASSERT_EQ(printed.size(), 4);
    EXPECT_EQ(printed[0], QStringLiteral("0 2 2"));
    const QStringList position = printed[1].split(' ');
    ASSERT_EQ(position.size(), 4);
    EXPECT_EQ(position[0], QStringLiteral("9"));
    EXPECT_NEAR(position[1].toDouble(), 465400, 50);
    EXPECT_NEAR(position[2].toDouble(), 5247150, 50);
    EXPECT_EQ(printed[2], QStringLiteral("2"));
    EXPECT_EQ(printed[3], QStringLiteral("true true true 100"));
}

// Wrong telemetry requests: errors where the method says so, the status
// Error (1) for bad Custom options, and no prior written by any of them.
TEST_F(ScriptProject, TelemetryRequestsThatCannotImport)
{
    korvenda::test::TempDir folder;
    korvenda::test::writeFile(folder.filePath("t.csv"), "sample_01.jpg;47.4;8.5;400\n");
    ScriptRunner runner;
    const QStringList printed = runner.logged(
        korvenda::test::kTryIt +
        QStringLiteral(
            "project.loadImages(%1);"
            "tryIt(function () { return project.loadTelemetry(TelemetryFormat.Exif) });"
            "project.setCoordinateSystem(32632);"
            "var good = {path: %2, delimiter: ';', columns: [1, 4, 5, 6]};"
            "function custom(change) { var o = Object.assign({}, good, change);"
            "    return function () { return project.loadTelemetry(TelemetryFormat.Custom, o) } }"
            "tryIt(function () { return project.loadTelemetry(1) });"
            "tryIt(function () { return project.loadTelemetry(TelemetryFormat.Custom) });"
            "tryIt(custom({delimiter: undefined}));"
            "tryIt(custom({path: 5}));"
            "tryIt(custom({consecutiveDelimitersAsOne: undefined}));"
            "tryIt(custom({columns: [1, 99]}));"
            "tryIt(custom({columns: []}));"
            "tryIt(custom({columns: {0: 1}}));"
            "tryIt(custom({coordinateSystem: 999999}));"
            "tryIt(custom({coordinateSystem: 'EPSG:4326'}));"
            "tryIt(custom({path: %3}));"
            "tryIt(function () { return project.loadTelemetry(TelemetryFormat.Exif, {coordinateSystem: 999999}) });"
            "console.log(project.getTelemetry().length);")
            .arg(quoted(photos()), quoted(folder.filePath("t.csv")), quoted(folder.filePath("missing.csv"))));
    const QString columns = QStringLiteral("TypeError: 'columns' is not an Array of ColumnTypes");
    const QString crs = QStringLiteral("Error: 'coordinateSystem' did not provide a valid coordinate reference system");
    EXPECT_EQ(printed, (QStringList{"Error: Project coordinate system is not set", "ok 1", "ok 1", "ok 1", "ok 1",
                                    "ok 1", columns, columns, columns, crs, crs, "ok 1", crs, "0"}));
}
