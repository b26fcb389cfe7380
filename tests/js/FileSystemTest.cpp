#include "js/FileSystem.h"

#include "tests/common/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using Holmvaren::js::FileSystem;
using korvenda::test::readFile;
using korvenda::test::writeFile;

namespace {

class ScriptFileSystem : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return mDir.filePath(name); }

    korvenda::test::TempDir mDir;
    FileSystem fs;
};

} // namespace

TEST_F(ScriptFileSystem, MakesAndRemovesDirectories)
{
    EXPECT_FALSE(fs.mkdir(path("x/y")));
    EXPECT_FALSE(QFileInfo::exists(path("x")));
    EXPECT_TRUE(fs.mkdir(path("x/y"), true));
    EXPECT_TRUE(fs.mkdir(path("x/y"), true));
    EXPECT_FALSE(fs.mkdir(path("x/y")));
    writeFile(path("x/file"), "f");
    EXPECT_FALSE(fs.mkdir(path("x/file/z"), true));

    EXPECT_FALSE(fs.rmdir(path("x")));
    EXPECT_FALSE(fs.rmdir(path("x/file")));
    EXPECT_TRUE(fs.rmdir(path("x/y")));
    EXPECT_FALSE(QFileInfo::exists(path("x/y")));
}

TEST_F(ScriptFileSystem, RenameNeverOverwritesButADirectoryMayReplaceAnEmptyOne)
{
    writeFile(path("d/a/inner"), "inner");
    ASSERT_TRUE(QDir().mkpath(path("d/b")));
    EXPECT_TRUE(fs.rename(path("d/a"), path("d/b")));
    EXPECT_EQ(readFile(path("d/b/inner")), QByteArray("inner"));

    writeFile(path("d/c/inner"), "c");
    EXPECT_FALSE(fs.rename(path("d/c"), path("d/b")));
    EXPECT_EQ(readFile(path("d/c/inner")), QByteArray("c"));

    writeFile(path("one"), "1");
    writeFile(path("two"), "2");
    EXPECT_FALSE(fs.rename(path("one"), path("two")));
    EXPECT_EQ(readFile(path("two")), QByteArray("2"));
    EXPECT_TRUE(fs.rename(path("one"), path("three")));
    EXPECT_FALSE(fs.rename(path("missing"), path("four")));
}

TEST_F(ScriptFileSystem, CopyRemoveAndLinks)
{
    writeFile(path("file"), "content");
    ASSERT_TRUE(QDir().mkpath(path("dir")));
    EXPECT_FALSE(fs.copy(path("dir"), path("dir2")));
    EXPECT_TRUE(fs.copy(path("file"), path("copy")));
    EXPECT_FALSE(fs.copy(path("file"), path("copy")));
    EXPECT_EQ(readFile(path("copy")), QByteArray("content"));

    EXPECT_FALSE(fs.remove(path("dir")));
    EXPECT_TRUE(fs.link(QStringLiteral("file"), path("link")));
    EXPECT_EQ(QFileInfo(path("link")).symLinkTarget(), path("file"));
    EXPECT_FALSE(fs.link(QStringLiteral("file"), path("link")));
    EXPECT_TRUE(fs.isfile(path("link")));
    EXPECT_FALSE(fs.unlink(path("file")));
    EXPECT_TRUE(fs.remove(path("link")));
    EXPECT_TRUE(QFileInfo::exists(path("file")));

    EXPECT_TRUE(fs.link(QStringLiteral("nowhere"), path("dangling")));
    EXPECT_TRUE(fs.islink(path("dangling")));
    EXPECT_FALSE(fs.exists(path("dangling")));
    EXPECT_FALSE(fs.remove(path("dangling")));
    EXPECT_TRUE(fs.unlink(path("dangling")));
    EXPECT_FALSE(fs.islink(path("dangling")));
}

TEST_F(ScriptFileSystem, ReadsAndWritesUtf8Text)
{
    EXPECT_FALSE(fs.readfile(path("missing")).isValid());
    writeFile(path("nul"), QByteArray("ab\0cd", 5));
    EXPECT_EQ(fs.readfile(path("nul")).toString(), QStringLiteral("ab"));
    writeFile(path("accents"), "\xc3\xa9\xc3\xb8");
    EXPECT_EQ(fs.readfile(path("accents")).toString(), QString::fromUtf8("\xc3\xa9\xc3\xb8"));

    EXPECT_TRUE(fs.writefile(path("empty"), QString()));
    EXPECT_EQ(QFileInfo(path("empty")).size(), 0);
    EXPECT_EQ(fs.readfile(path("empty")).toString(), QString(""));
    EXPECT_FALSE(fs.writefile(path("no/such/folder/file"), QStringLiteral("x")));
    EXPECT_TRUE(fs.writefile(path("text"), QString::fromUtf8("\xc3\xa9\n")));
    EXPECT_EQ(readFile(path("text")), QByteArray("\xc3\xa9\n"));
}

TEST_F(ScriptFileSystem, ListsVisibleEntriesSortedIgnoringCase)
{
    writeFile(path("b.Jpg"), "");
    writeFile(path("a.jpg"), "");
    writeFile(path("C.txt"), "");
    writeFile(path(".hidden.jpg"), "");
    ASSERT_TRUE(QDir().mkpath(path("sub")));
    ASSERT_TRUE(QFile::link(path("gone"), path("dangling.jpg")));
    EXPECT_EQ(fs.listdir(mDir.path(), {"*.JPG"}), (QStringList{"a.jpg", "b.Jpg"}));
    EXPECT_EQ(fs.listdir(mDir.path()), (QStringList{"a.jpg", "b.Jpg", "C.txt", "sub"}));
    EXPECT_TRUE(fs.listdir(path("a.jpg")).isEmpty());
}

TEST_F(ScriptFileSystem, PathTextHelpers)
{
    EXPECT_EQ(fs.join({"a", ".", "b", "..", "c"}), QStringLiteral("a/c"));
    EXPECT_EQ(fs.join({"a", "b/", "../c.txt"}), QStringLiteral("a/c.txt"));
    EXPECT_EQ(fs.join({"/data", "x"}), QStringLiteral("/data/x"));
    EXPECT_EQ(fs.join({}), QString());
    EXPECT_EQ(fs.dirname("a/b/c.txt"), QStringLiteral("a/b"));
    EXPECT_EQ(fs.dirname("/c.txt"), QStringLiteral("/"));
    EXPECT_EQ(fs.dirname("c.txt"), QStringLiteral("."));
    EXPECT_EQ(fs.dirname("a/b/"), QStringLiteral("a/b"));
    EXPECT_EQ(fs.basename("a/b/c.txt"), QStringLiteral("c.txt"));
    EXPECT_EQ(fs.basename("a/b/"), QString());
    EXPECT_EQ(fs.separator(), QStringLiteral("/"));
}
