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
