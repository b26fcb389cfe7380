#include "model/HolmvarenTrajectory.h"

#include "core/TimeStamp.h"
#include "tests/model/SignalRecorder.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

using Point = HolmvarenTrajectory::Point;

std::vector<double> times(const HolmvarenTrajectory &trajectory)
{
    std::vector<double> result;
    for (const Point &p : trajectory.points())
        result.push_back(p.time);
    return result;
}

TEST(HolmvarenTrajectoryTest, DefaultIsEmptyAndAbsolute)
{
    HolmvarenTrajectory trajectory;
    EXPECT_TRUE(trajectory.name.isNull());
    EXPECT_FALSE(trajectory.rendered);
    EXPECT_FALSE(trajectory.timeIsRelative());
    EXPECT_FALSE(trajectory.timeRange().has_value());
    EXPECT_FALSE(trajectory.timeRangeInBase(true, 0.0).has_value());
}

TEST(HolmvarenTrajectoryTest, AddPointsSortsByTimeAndAnnounces)
{
    HolmvarenTrajectory trajectory;
    korvenda::test::SignalRecorder model(&trajectory, &HolmvarenTrajectory::modelChanged);
    korvenda::test::SignalRecorder render(&trajectory, &HolmvarenTrajectory::renderChanged);
    trajectory.addPoints({{5.0, 1, 1, 1}, {1.0, 2, 2, 2}});
    trajectory.addPoints({{3.0, 3, 3, 3}, {0.5, 4, 4, 4}});
    EXPECT_EQ(times(trajectory), (std::vector<double>{0.5, 1.0, 3.0, 5.0}));
    EXPECT_EQ(trajectory.points()[2].x, 3.0);
    EXPECT_EQ(*trajectory.timeRange(), HolmvarenTrajectory::TimeRange(0.5, 5.0));
    EXPECT_EQ(model.count(), 2);
    EXPECT_EQ(render.count(), 2);

    trajectory.clearPoints();
    EXPECT_TRUE(trajectory.points().empty());
    EXPECT_EQ(model.count(), 3);
    EXPECT_EQ(render.count(), 3);
}

TEST(HolmvarenTrajectoryTest, TimeBaseFlagAnnouncesOnlyChanges)
{
    HolmvarenTrajectory trajectory;
    korvenda::test::SignalRecorder model(&trajectory, &HolmvarenTrajectory::modelChanged);
    trajectory.setTimeIsRelative(false);
    EXPECT_EQ(model.count(), 0);
    trajectory.setTimeIsRelative(true);
    trajectory.setTimeIsRelative(true);
    EXPECT_TRUE(trajectory.timeIsRelative());
    EXPECT_EQ(model.count(), 1);
}

TEST(HolmvarenTrajectoryTest, WeekSecondsOfAbsoluteTimes)
{
    // Adjusted GPS time 0 is standard GPS time 10^9 = week 1653, second 265600.
    EXPECT_DOUBLE_EQ(HolmvarenTrajectory::weekSeconds(0.0), 265600.0);
    EXPECT_DOUBLE_EQ(HolmvarenTrajectory::weekStart(0.0), -265600.0);
    EXPECT_DOUBLE_EQ(HolmvarenTrajectory::weekStart(339199.5), -265600.0);
    EXPECT_DOUBLE_EQ(HolmvarenTrajectory::weekStart(339200.0), 339200.0);
    EXPECT_DOUBLE_EQ(HolmvarenTrajectory::weekSeconds(-265600.5), 604799.5);
    // The start of the week in Unix time is a Sunday midnight, 1980-01-06 plus whole weeks.
    const double startUnix =
        TimeStamp{HolmvarenTrajectory::weekStart(12345.0), TimeStamp::AdjustedStandardGps}.convertTo(TimeStamp::Unix);
    EXPECT_DOUBLE_EQ(std::fmod(startUnix - 315961200.0, 604800.0), 0.0);
}

TEST(HolmvarenTrajectoryTest, AbsoluteRangeInWeekSecondsAcrossWeekBoundary)
{
    HolmvarenTrajectory trajectory;
    // Week seconds 604700 and 100 of the next week, as adjusted GPS times.
    const double start = HolmvarenTrajectory::weekStart(0.0);
    trajectory.addPoints({{start + 604700.0, 0, 0, 0}, {start + 604800.0 + 100.0, 0, 0, 0}});
    const auto relative = trajectory.timeRangeInBase(true, 0.0);
    ASSERT_TRUE(relative.has_value());
    EXPECT_DOUBLE_EQ(relative->first, 604700.0);
    EXPECT_DOUBLE_EQ(relative->second, 604900.0);
    EXPECT_EQ(trajectory.timeRangeInBase(false, 0.0), trajectory.timeRange());
}

TEST(HolmvarenTrajectoryTest, RelativeRangeInAbsoluteTimeUsesTheReferenceWeek)
{
    HolmvarenTrajectory trajectory;
    trajectory.setTimeIsRelative(true);
    trajectory.addPoints({{1000.0, 0, 0, 0}, {2000.0, 0, 0, 0}});
    const double reference = 5000000.0;
    const double start = HolmvarenTrajectory::weekStart(reference);
    const auto absolute = trajectory.timeRangeInBase(false, reference);
    ASSERT_TRUE(absolute.has_value());
    EXPECT_DOUBLE_EQ(absolute->first, start + 1000.0);
    EXPECT_DOUBLE_EQ(absolute->second, start + 2000.0);
    EXPECT_EQ(trajectory.timeRangeInBase(true, reference), trajectory.timeRange());
}

TEST(HolmvarenTrajectoryTest, TransformMovesPositions)
{
    HolmvarenTrajectory trajectory;
    trajectory.addPoints({{1.0, 1, 2, 3}});
    korvenda::test::SignalRecorder model(&trajectory, &HolmvarenTrajectory::modelChanged);
    trajectory.transform(Eigen::Matrix4d::Identity());
    EXPECT_EQ(trajectory.points()[0].x, 1.0);
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m(0, 3) = 10;
    m(2, 2) = 2;
    trajectory.transform(m);
    EXPECT_EQ(trajectory.points()[0].x, 11.0);
    EXPECT_EQ(trajectory.points()[0].z, 6.0);
    EXPECT_EQ(trajectory.points()[0].time, 1.0);
    EXPECT_EQ(model.count(), 2);
}

} // namespace
