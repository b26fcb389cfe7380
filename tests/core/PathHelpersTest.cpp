#include "core/PathHelpers.h"

#include "tests/common/TestHelpers.h"
#include "tests/core/MessageCapture.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using korvenda::test::readFile;
using korvenda::test::TempDir;
using korvenda::test::writeFile;

// Restores the current folder when it goes.
class CurrentDirGuard
{
public:
    CurrentDirGuard()
        : mPath(QDir::currentPath())
    {
    }
    ~CurrentDirGuard() { QDir::setCurrent(mPath); }

private:
    QString mPath;
};

} // namespace

TEST(PathHelpers, RelativeToCurrentFolderInUtf8)
{
    TempDir dir;
    CurrentDirGuard guard;
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    EXPECT_EQ(toRelativeStdPath(dir.filePath(QString::fromUtf8("Bilder/Höhe 1.jpg"))),
              "Bilder/H\xc3\xb6he 1.jpg");
    std::string out;
    EXPECT_TRUE(toRelativeStdPath(QDir(dir.path()).absoluteFilePath("../x.png"), out));
    EXPECT_EQ(out, "../x.png");
}

TEST(PathHelpers, CopyCreatesFoldersButNeverOverwrites)
{
    TempDir dir;
    writeFile(dir.filePath("a.txt"), "one");
    EXPECT_TRUE(copyFileCreatingDirs(dir.filePath("a.txt"), dir.filePath("x/y/z/a.txt")));
    EXPECT_EQ(readFile(dir.filePath("x/y/z/a.txt")), QByteArray("one"));

    writeFile(dir.filePath("b.txt"), "two");
    EXPECT_FALSE(copyFileCreatingDirs(dir.filePath("b.txt"), dir.filePath("x/y/z/a.txt")));
    EXPECT_EQ(readFile(dir.filePath("x/y/z/a.txt")), QByteArray("one"));
    EXPECT_FALSE(copyFileCreatingDirs(dir.filePath("missing.txt"), dir.filePath("c.txt")));
}

TEST(PathHelpers, MigrateCopiesTreeWithHiddenFilesAndReportsConflicts)
{
    TempDir dir;
    const QString from = dir.filePath("old");
    const QString to = dir.filePath("new/data");
    writeFile(from + "/settings.ini", "s");
    writeFile(from + "/.hidden", "h");
    writeFile(from + "/grids/de/a.gtx", "g");

    EXPECT_TRUE(migrateDirectory(from, to));
    EXPECT_EQ(readFile(to + "/settings.ini"), QByteArray("s"));
    EXPECT_EQ(readFile(to + "/.hidden"), QByteArray("h"));
    EXPECT_EQ(readFile(to + "/grids/de/a.gtx"), QByteArray("g"));

    // A second run finds every file there already: all fail, none changes.
    writeFile(from + "/settings.ini.new", "n");
    korvenda::test::MessageCapture capture;
    EXPECT_FALSE(migrateDirectory(from, to));
    EXPECT_EQ(readFile(to + "/settings.ini.new"), QByteArray("n")); // the walk went on
    EXPECT_EQ(capture.lines().size(), 3);
    EXPECT_TRUE(capture.lines().first().startsWith("Failed to migrate file "));

    EXPECT_FALSE(migrateDirectory(dir.filePath("absent"), to));
}

TEST(PathHelpers, SanitizeReplacesEveryForbiddenCharacter)
{
    EXPECT_EQ(sanitizeFileName(R"(a\b/c:d*e?f"g<h>i|j.k)", '_'), "a_b_c_d_e_f_g_h_i_j.k");
    EXPECT_EQ(sanitizeFileName(QString::fromUtf8("Höhe 1 (2).txt"), '-'), QString::fromUtf8("Höhe 1 (2).txt"));
    EXPECT_EQ(sanitizeFileName("../..", '_'), ".._..");
}
