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

} // namespace
