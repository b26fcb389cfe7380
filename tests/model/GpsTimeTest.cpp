#include "model/GpsTime.h"

#include "CloudTestSupport.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenTrajectory.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr double Week = 604800.0;

std::unique_ptr<HolmvarenPointCloud> makeCloud(const std::vector<double> &times, bool relative)
{
    auto cloud = std::make_unique<HolmvarenPointCloud>();
    korvenda::test::fillLine(*cloud, int(times.size()));
    cloud->gpsTimes() = times;
    cloud->setGpsTimeRelative(relative);
    return cloud;
}

void setRange(HolmvarenTrajectory &trajectory, double t0, double t1, bool relative)
{
    trajectory.setTimeIsRelativeValue(relative);
    trajectory.addPoints({{t0, 0, 0, 0}, {t1, 1, 0, 0}});
}

} // namespace

TEST(GpsTime, NotComputableWithoutTimesOrTrajectoryPoints)
{
    HolmvarenTrajectory trajectory;
    setRange(trajectory, 0.0, 10.0, false);

    HolmvarenPointCloud noTimes;
    korvenda::test::fillLine(noTimes, 3);
    noTimes.setGpsTimeRelative(true);
    GpsTime::OverlapResult r = GpsTime::computeOverlapStatus(noTimes, trajectory);
    EXPECT_EQ(r.status, GpsTime::NotComputable);
    EXPECT_EQ(r.percent, 100.0);
    EXPECT_TRUE(r.cloudTimeRelative);

    const auto shortTimes = makeCloud({1.0, 2.0, 3.0}, false);
    shortTimes->gpsTimes().pop_back();
    EXPECT_EQ(GpsTime::computeOverlapStatus(*shortTimes, trajectory).status, GpsTime::NotComputable);

    HolmvarenTrajectory empty;
    EXPECT_EQ(GpsTime::computeOverlapStatus(*makeCloud({1.0}, false), empty).status, GpsTime::NotComputable);
}

struct OverlapCase
{
    const char *name;
    std::vector<double> cloudTimes;
    bool cloudRelative;
    double t0;
    double t1;
    bool trajectoryRelative;
    GpsTime::OverlapStatus status;
    double percent;
};

class GpsTimeOverlap : public testing::TestWithParam<OverlapCase>
{
};

TEST_P(GpsTimeOverlap, Status)
{
    const OverlapCase &c = GetParam();
    HolmvarenTrajectory trajectory;
    setRange(trajectory, c.t0, c.t1, c.trajectoryRelative);
    const auto cloud = makeCloud(c.cloudTimes, c.cloudRelative);

    const GpsTime::OverlapResult r = GpsTime::computeOverlapStatus(*cloud, trajectory);
    EXPECT_EQ(r.status, c.status);
    EXPECT_DOUBLE_EQ(r.percent, c.percent);
    EXPECT_EQ(r.cloudTimeRelative, c.cloudRelative);
}

// 1654 weeks of GPS time start at adjusted time 339200; the absolute range
// below lies at week seconds 604700 of week 1654 to 100 of week 1655.
constexpr double WeekStart = 1654 * Week - 1e9;

INSTANTIATE_TEST_SUITE_P(
    Cases, GpsTimeOverlap,
    testing::Values(
        OverlapCase{"Full", {100.0, 150.0, 200.0}, false, 100.0, 200.0, false, GpsTime::FullOverlap, 100.0},
        OverlapCase{"Half", {150.0, 250.0}, false, 100.0, 200.0, false, GpsTime::PartialOverlap, 50.0},
        OverlapCase{"None", {300.0, 400.0}, false, 100.0, 200.0, false, GpsTime::NoOverlap, 100.0},
        OverlapCase{"Tolerance", {100.0 - 1e-10, 200.0 + 1e-10}, false, 100.0, 200.0, false, GpsTime::FullOverlap,
                    100.0},
        // Relative cloud, absolute trajectory across the week boundary: range
        // 604700 to 604900; times 0 to 100 match a week back.
        OverlapCase{"WeekWrap",
                    {0.0, 50.0, 100.0, 604750.0},
                    true,
                    WeekStart + 604700.0,
                    WeekStart + Week + 100.0,
                    false,
                    GpsTime::FullOverlap,
                    100.0},
        OverlapCase{
            "WeekWrapPartial", {101.0, 604750.0}, true, WeekStart + 604700.0, WeekStart + Week + 100.0, false,
            GpsTime::PartialOverlap, 50.0},
        // Absolute cloud, relative trajectory: the range moves into the week of the earliest cloud time.
        OverlapCase{"AbsoluteCloud",
                    {WeekStart + 1000.0, WeekStart + 1500.0, WeekStart + 3000.0},
                    false,
                    900.0,
                    2000.0,
                    true,
                    GpsTime::PartialOverlap,
                    200.0 / 3.0},
        // Absolute times never wrap: one week later is outside.
        OverlapCase{"AbsoluteWeekLater",
                    {1500.0, 1500.0 + Week},
                    false,
                    1000.0,
                    2000.0,
                    false,
                    GpsTime::PartialOverlap,
                    50.0},
        OverlapCase{"RelativeWeekLater", {1500.0, 1500.0 + Week}, true, 1000.0, 2000.0, true, GpsTime::FullOverlap,
                    100.0}),
    [](const testing::TestParamInfo<OverlapCase> &info) { return std::string(info.param.name); });

TEST(GpsTime, LargeCloudCountsEveryBlock)
{
    std::vector<double> times(200001);
    for (std::size_t i = 0; i < times.size(); ++i)
        times[i] = double(i);
    HolmvarenTrajectory trajectory;
    setRange(trajectory, 0.0, 49999.0, false);
    const GpsTime::OverlapResult r = GpsTime::computeOverlapStatus(*makeCloud(times, false), trajectory);
    EXPECT_EQ(r.status, GpsTime::PartialOverlap);
    EXPECT_DOUBLE_EQ(r.percent, 50000.0 * 100.0 / 200001.0);
}
