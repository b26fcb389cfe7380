#include "core/ProjectFolders.h"
#include "core/ProcessPriority.h"
#include "core/TimeStamp.h"

#include "tests/common/TestHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
    QFile file(blocked.filePath(QStringLiteral("Kvproject")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(makeProjectTempDir(QDir(blocked.path())));
    EXPECT_FALSE(makeProjectResultsDir(QDir(blocked.path())));
}

TEST(TimeStamp, ConvertsBetweenScales)
{
    EXPECT_EQ((TimeStamp{0, TimeStamp::StandardGps}.convertTo(TimeStamp::Unix)), 315961200.0);
    EXPECT_EQ((TimeStamp{1e9, TimeStamp::StandardGps}.convertTo(TimeStamp::AdjustedStandardGps)), 0.0);
    EXPECT_EQ((TimeStamp{0, TimeStamp::AdjustedStandardGps}.convertTo(TimeStamp::StandardGps)), 1e9);
    EXPECT_EQ((TimeStamp{1315961200.25, TimeStamp::Unix}.convertTo(TimeStamp::AdjustedStandardGps)), 0.25);
    EXPECT_EQ((TimeStamp{1234.5, TimeStamp::Unix}.convertTo(TimeStamp::Unix)), 1234.5);
    // A GPS week time of 2023 round-trips exactly through Unix time.
    const double gps = 1372000000.125;
    const double unix = TimeStamp{gps, TimeStamp::StandardGps}.convertTo(TimeStamp::Unix);
    EXPECT_EQ((TimeStamp{unix, TimeStamp::Unix}.convertTo(TimeStamp::StandardGps)), gps);
    EXPECT_THROW((TimeStamp{0, static_cast<TimeStamp::Scale>(3)}.convertTo(TimeStamp::Unix)), std::logic_error);
}

TEST(TimeStamp, NowIsWholeSecondsOnTheScale)
{
    const double unix = TimeStamp::now(TimeStamp::Unix);
    EXPECT_EQ(unix, std::floor(unix));
    EXPECT_GT(unix, 1.6e9);
    const double gps = TimeStamp::now(TimeStamp::StandardGps);
    EXPECT_NEAR(unix - gps, 315961200.0, 5.0);
    const double adjusted = TimeStamp::now(TimeStamp::AdjustedStandardGps);
    EXPECT_NEAR(gps - adjusted, 1e9, 5.0);
}

// Run in a child process, so the test program keeps its own priority.
TEST(ProcessPriority, LowersTheOwnProcess)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool changed = setProcessPriority(1);
        const int niceness = getpriority(PRIO_PROCESS, 0);
        _exit(changed && niceness == 19 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
