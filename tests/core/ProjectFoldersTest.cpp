#include "core/ProjectFolders.h"

#include "tests/common/TestHelpers.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ProjectFolders, PathsBelowTheImageFolder)
{
    const QDir base(QStringLiteral("/data/site"));
    EXPECT_EQ(projectTempFilePath(base, QStringLiteral("pc")), QStringLiteral("/data/site/Kvproject/temp/pc"));
    EXPECT_EQ(projectTempFilePath(base, QStringLiteral("bundle/features")),
              QStringLiteral("/data/site/Kvproject/temp/bundle/features"));
    EXPECT_EQ(projectTempDir(base).path(), QStringLiteral("/data/site/Kvproject/temp"));
    EXPECT_EQ(projectResultsDir(base).path(), QStringLiteral("/data/site/Kvproject/results"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/data/site/Kvproject")));
}

TEST(ProjectFolders, MakeCreatesTheFoldersWithTheirParents)
{
    korvenda::test::TempDir temp;
    const QDir base(temp.filePath(QStringLiteral("images")));
    EXPECT_FALSE(projectTempDir(base).exists());
    EXPECT_TRUE(makeProjectTempDir(base));
    EXPECT_TRUE(projectTempDir(base).exists());
    EXPECT_TRUE(makeProjectTempDir(base)); // already there
    EXPECT_TRUE(makeProjectResultsDir(base));
    EXPECT_TRUE(projectResultsDir(base).exists());

    QString made;
    {
        const std::unique_ptr<QTemporaryDir> dir = projectTemporaryDir(base, QStringLiteral("mesh-XXXXXX"));
        ASSERT_TRUE(dir->isValid());
        made = dir->path();
        EXPECT_EQ(QFileInfo(made).absolutePath(), QFileInfo(projectTempDir(base).path()).absoluteFilePath());
        EXPECT_TRUE(QFileInfo(made).fileName().startsWith(QStringLiteral("mesh-")));
        EXPECT_NE(QFileInfo(made).fileName(), QStringLiteral("mesh-XXXXXX"));
    }
    EXPECT_FALSE(QFileInfo::exists(made));

    // A file where the folder should be: the make function reports failure.
    korvenda::test::TempDir blocked;
    korvenda::test::writeFile(blocked.filePath(QStringLiteral("Kvproject")), QByteArray());
    EXPECT_FALSE(makeProjectTempDir(QDir(blocked.path())));
    EXPECT_FALSE(makeProjectResultsDir(QDir(blocked.path())));
}

// The working base is the absolute image folder, else the absolute project
// file's folder, else a private folder; nothing lands in the current directory.
TEST(ProjectFolders, WorkingBaseIsNeverTheCurrentDirectory)
{
    korvenda::test::TempDir start;
    const korvenda::test::CurrentFolderScope inStart(start.path());
    struct Case
    {
        const char *name;
        QString imageFolder;
        QString projectFile;
        QString expected; // empty: a private folder
    };
    const Case cases[] = {
        {"absolute image folder", "/data/photos", "/data/site.Kvp", "/data/photos"},
        {"absolute image folder, no file", "/data/photos", "", "/data/photos"},
        {"no image folder", "", "/work/jobs/site.Kvp", "/work/jobs"},
        {"relative image folder", "photos", "/work/jobs/site.Kvp", "/work/jobs"},
        {"relative file", "photos", "site.Kvp", ""},
        {"neither", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(projectWorkingBasePath(QDir(c.imageFolder), c.projectFile), c.expected);
        QString privateFolder;
        {
            const ProjectWorkingBase base(QDir(c.imageFolder), c.projectFile);
            EXPECT_TRUE(base.base().isAbsolute());
            EXPECT_EQ(base.isPrivate(), c.expected.isEmpty());
            EXPECT_EQ(base.tempFilePath(QStringLiteral("pc")),
                      base.base().filePath(QStringLiteral("Kvproject/temp/pc")));
            EXPECT_EQ(base.tempDir().path(), base.base().filePath(QStringLiteral("Kvproject/temp")));
            if (!c.expected.isEmpty()) {
                EXPECT_EQ(base.base().path(), c.expected);
                continue;
            }
            privateFolder = base.base().path();
            EXPECT_TRUE(privateFolder.startsWith(QDir::tempPath() + QLatin1Char('/')));
            EXPECT_TRUE(QDir(privateFolder).exists());
            ProjectWorkingBase copy = base;
            {
                const ProjectWorkingBase inner = copy;
                EXPECT_EQ(inner.base().path(), privateFolder);
            }
            EXPECT_TRUE(QDir(privateFolder).exists()) << "a copy keeps the folder";
            ASSERT_TRUE(QDir().mkpath(base.tempFilePath(QStringLiteral("depthmaps"))));
        }
        if (!privateFolder.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(privateFolder)) << "the last copy removes it";
        }
    }
    EXPECT_TRUE(QDir(start.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

} // namespace
