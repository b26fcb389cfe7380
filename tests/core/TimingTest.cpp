#include "core/FormatDuration.h"
#include "core/TimingLog.h"
#include "core/TimingReport.h"

#include "tests/core/MessageCapture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <iomanip>
#include <sstream>
#include <utility>

using namespace std::chrono_literals;

namespace {

std::string printed(const TimingReport &report, const std::string &title)
{
    std::ostringstream out;
    report.print(title, out);
    return out.str();
}

} // namespace

TEST(TimingReport, KnownTableWithTruncatedPerMille)
{
    TimingReport report;
    report.total = 10000.0;
    report.stages = {{"io", 460.0}, {"dense", 4567.0}};
    EXPECT_EQ(printed(report, "full Korvenda workflow"),
              "\n--- Timing report (full Korvenda workflow):\n"
              "TOTAL: 100.0 % (10.00 seconds)\n"
              "UNKNOWN:  49.7 % (4.97 seconds)\n"
              "dense:  45.6 % (4.57 seconds)\n"
              "   io:   4.6 % (0.46 seconds)\n"
              "\n");
}

TEST(TimingReport, WithoutStagesOnlyTotalAndUnknown)
{
    TimingReport report;
    report.total = 1500.0;
    EXPECT_EQ(printed(report, ""),
              "\n--- Timing report:\n"
              "TOTAL: 100.0 % (1.50 seconds)\n"
              "UNKNOWN: 100.0 % (1.50 seconds)\n"
              "\n");
}

TEST(TimingReport, WidthsFollowTheLongestStage)
{
    TimingReport report;
    report.total = 123456.0;
    report.stages = {{"SurfaceReconstruction", 123456.0}, {"x", 0.0}};
    EXPECT_EQ(printed(report, "SurfaceReconstruction::run"),
              "\n--- Timing report (SurfaceReconstruction::run):\n"
              "                TOTAL: 100.0 % (123.46 seconds)\n"
              "              UNKNOWN:   0.0 % (  0.00 seconds)\n"
              "SurfaceReconstruction: 100.0 % (123.46 seconds)\n"
              "                    x:   0.0 % (  0.00 seconds)\n"
              "\n");
}

TEST(TimingReport, OverlappingStagesGiveANegativeRest)
{
    TimingReport report;
    report.total = 1000.0;
    report.stages = {{"a", 600.0}, {"b", 600.0}};
    const std::string text = printed(report, "");
    EXPECT_NE(text.find("UNKNOWN: -20.0 % ("), std::string::npos) << text;

    TimingReport noTotal;
    noTotal.stages = {{"a", 5.0}};
    EXPECT_NE(printed(noTotal, "").find("UNKNOWN:    -- % ("), std::string::npos);
}

TEST(TimingReport, StreamFormattingIsRestored)
{
    TimingReport report;
    report.total = 1.0;
    std::ostringstream out;
    out << std::hex << std::setprecision(3) << std::setfill('*');
    report.print("t", out);
    out.str("");
    out << 255 << ' ' << 1.23456 << ' ' << std::setw(4) << 1;
    EXPECT_EQ(out.str(), "ff 1.23 ***1");
}

TEST(TimingReport, LapsOnOneStageAddUp)
{
    TimingReport report;
    report.lastLap = std::chrono::steady_clock::now() - 50ms;
    report.lap("match");
    const double first = report.stages.at("match");
    EXPECT_GE(first, 50.0);
    report.lastLap = std::chrono::steady_clock::now() - 30ms;
    report.lap("match");
    EXPECT_GE(report.stages.at("match"), first + 30.0);
    EXPECT_EQ(report.stages.size(), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - report.lastLap, 10s);
}

TEST(TimingLog, OneMarkGivesOnlyATotalOfZero)
{
    korvenda::test::MessageCapture capture;
    TimingLog log;
    log.report();
    EXPECT_TRUE(capture.lines().isEmpty());
    log.mark("[start] feature extraction");
    log.report();
    EXPECT_EQ(capture.lines(),
              QStringList{"\"Total '[start] feature extraction'->'[start] feature extraction': 0 sec\""});
}

TEST(TimingLog, DiffLinesBetweenConsecutiveMarks)
{
    korvenda::test::MessageCapture capture;
    TimingLog log;
    log.mark("a");
    log.mark("b%1");
    log.mark("c");
    log.report();
    const QStringList lines = capture.lines();
    ASSERT_EQ(lines.size(), 3);
    const QString number = "[0-9.e+-]+";
    EXPECT_TRUE(QRegularExpression("^\"Diff 'a'->'b%1': " + number + " sec\"$").match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression("^\"Diff 'b%1'->'c': " + number + " sec\"$").match(lines[1]).hasMatch())
        << lines[1].toStdString();
    EXPECT_TRUE(QRegularExpression("^\"Total 'a'->'c': " + number + " sec\"$").match(lines[2]).hasMatch())
        << lines[2].toStdString();
    EXPECT_EQ(log.marks().size(), 3); // the marks stay
}

class FormatDurationCases : public ::testing::TestWithParam<std::pair<std::chrono::nanoseconds, const char *>>
{
};

TEST_P(FormatDurationCases, Text)
{
    EXPECT_EQ(formatDuration(GetParam().first), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Durations, FormatDurationCases,
                         ::testing::Values(std::make_pair(std::chrono::nanoseconds(3725s), "1h 2m 5s"),
                                           std::make_pair(std::chrono::nanoseconds(65s), "1m 5s"),
                                           std::make_pair(std::chrono::nanoseconds(900ms), "0s"),
                                           std::make_pair(std::chrono::nanoseconds(7200s), "2h 0m 0s"),
                                           std::make_pair(std::chrono::nanoseconds(3599999ms), "59m 59s"),
                                           std::make_pair(std::chrono::nanoseconds(90000s), "25h 0m 0s"),
                                           std::make_pair(std::chrono::nanoseconds(-1), "0s")));
