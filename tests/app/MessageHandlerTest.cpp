#include "tests/common/TestHelpers.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct ProbeRun
{
    int exitCode = -1;
    bool crashed = false;
    QByteArray standardOutput;
    QByteArray standardError;
};

ProbeRun runProbe(const QString &mode)
{
    QProcess process;
    process.start(QStringLiteral(KORVENDA_MESSAGE_PROBE), {mode});
    ProbeRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    return run;
}

} // namespace

TEST(MessageHandler, PrintsOnlyRecordsWithSourceFileAndMutesDirectWrites)
{
    const ProbeRun run = runProbe(QStringLiteral("records"));
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardOutput.toStdString(), "debug text\ninfo text\nČeština 日本語\n");
    EXPECT_EQ(run.standardError.toStdString(), "warning text\ncritical text\n\nprinted error\n");
}

TEST(MessageHandler, FatalRecordIsPrintedBeforeTheProcessEnds)
{
    const ProbeRun run = runProbe(QStringLiteral("fatal"));
    EXPECT_TRUE(run.crashed);
    EXPECT_TRUE(run.standardOutput.isEmpty());
    EXPECT_EQ(run.standardError.toStdString(), "fatal text\n");
}

struct UncaughtCase
{
    const char *name;
    const char *mode;
    const char *printed;
};

void PrintTo(const UncaughtCase &c, std::ostream *os)
{
    *os << c.mode;
}

class UncaughtException : public ::testing::TestWithParam<UncaughtCase>
{
};

TEST_P(UncaughtException, IsPrintedOnStandardErrorWithFailureStatus)
{
    const ProbeRun run = runProbe(QString::fromLatin1(GetParam().mode));
    ASSERT_FALSE(run.crashed);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.standardOutput.isEmpty());
    EXPECT_EQ(run.standardError.toStdString(), std::string(GetParam().printed) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Kinds, UncaughtException,
                         ::testing::Values(UncaughtCase{"StdException", "std-exception", "File does not exist"},
                                           UncaughtCase{"String", "string-exception", "Ελληνικά"},
                                           UncaughtCase{"Other", "other-exception", "Unknown main exception"}),
                         [](const auto &info) { return std::string(info.param.name); });
