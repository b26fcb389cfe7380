#include "model/HolmvarenContourLines.h"

#include "tests/model/SignalRecorder.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

using Polyline = HolmvarenContourLines::Polyline;
using Point = HolmvarenContourLines::Point;

TEST(HolmvarenContourLinesTest, DefaultIsEmpty)
{
    HolmvarenContourLines lines;
    EXPECT_EQ(lines.name, "Contour Lines");
    EXPECT_FALSE(lines.rendered);
    EXPECT_TRUE(lines.lines().isEmpty());
    Eigen::Vector3d min;
    Eigen::Vector3d max;
    EXPECT_EQ(lines.boundingBox(min, max), Eigen::Vector3d::Zero());
    EXPECT_EQ(min, Eigen::Vector3d::Constant(std::numeric_limits<double>::max()));
    EXPECT_EQ(max, Eigen::Vector3d::Constant(-std::numeric_limits<double>::max()));
}

TEST(HolmvarenContourLinesTest, NamesCarryTheInterval)
{
    const struct
    {
        double interval;
        const char *name;
    } cases[] = {{0.5, "Contour Lines_0.5"}, {2, "Contour Lines_2"}, {0.25, "Contour Lines_0.25"},
                 {1e-07, "Contour Lines_1e-07"}};
    for (const auto &c : cases)
        EXPECT_EQ(HolmvarenContourLines({}, c.interval, Eigen::Vector3d::Zero()).name, c.name);
}

TEST(HolmvarenContourLinesTest, KeepsLevelsAndTheirPolylines)
{
    HolmvarenContourLines::LineMap map;
    map[-3] = {Polyline{Point(0, 0, -1.5f), Point(1, 0, -1.5f)}};
    map[10] = {Polyline{Point(4, 2, 5)}, Polyline{Point(3, 1, 5), Point(2, 1, 5)}};
    map[5] = {};
    HolmvarenContourLines lines(map, 0.5, Eigen::Vector3d(1000, 2000, 300));
    map.clear();

    EXPECT_EQ(lines.lines().keys(), (QList<int>{-3, 5, 10}));
    ASSERT_EQ(lines.lines()[10].size(), 2);
    EXPECT_EQ(lines.lines()[10][1][1], Point(2, 1, 5));
    EXPECT_TRUE(lines.lines()[5].isEmpty());
    EXPECT_EQ(lines.equidistance(), 0.5);
    EXPECT_EQ(lines.origin(), Eigen::Vector3d(1000, 2000, 300));

    Eigen::Vector3d min;
    Eigen::Vector3d max;
    const Eigen::Vector3d centre = lines.boundingBox(min, max);
    EXPECT_EQ(min, Eigen::Vector3d(0, 0, -1.5));
    EXPECT_EQ(max, Eigen::Vector3d(4, 2, 5));
    EXPECT_EQ(centre, Eigen::Vector3d(2, 1, 1.75));
}

TEST(HolmvarenContourLinesTest, SettersAreSilentNotificationsAreNot)
{
    HolmvarenContourLines lines;
    korvenda::test::SignalRecorder model(&lines, &HolmvarenContourLines::contourLinesModelChanged);
    korvenda::test::SignalRecorder render(&lines, &HolmvarenContourLines::contourLinesRenderChanged);
    HolmvarenContourLines::LineMap map;
    map[7] = {Polyline{Point(1, 2, 3)}};
    lines.setLines(map);
    lines.setEquidistance(2.0);
    lines.setOrigin(Eigen::Vector3d(1, 1, 1));
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(lines.lines().value(7).value(0).value(0), Point(1, 2, 3));
    qobject_cast<HolmvarenRenderedObject *>(&lines)->notifyNameChanged();
    lines.notifyRenderChanged();
    ASSERT_EQ(model.count(), 1);
    EXPECT_FALSE(model.values[0]);
    EXPECT_EQ(render.count(), 1);
}

} // namespace
