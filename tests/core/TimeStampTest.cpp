#include "core/TimeStamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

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

} // namespace
