#include "core/SegmentGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SegmentGeometry, UnitDirectionPointsFromSecondToFirst)
{
    EXPECT_EQ(segmentUnitDirection2d(QLineF(3, 4, 0, 0), false), QPointF(0.6, 0.8));
    EXPECT_EQ(segmentUnitDirection2d(QLineF(3, 4, 0, 0), true), QPointF(0.6, -0.8));
    EXPECT_EQ(segmentUnitDirection2d(QLineF(0, 0, 3, 4), false), QPointF(-0.6, -0.8));
    const QPointF zero = segmentUnitDirection2d(QLineF(2, 2, 2, 2), true);
    EXPECT_EQ(zero.x(), 0.0);
    EXPECT_EQ(zero.y(), 0.0);
    EXPECT_TRUE(std::signbit(zero.y()));
}

struct FootCase
{
    Eigen::Vector3d a, b, p;
    bool present;
    Eigen::Vector3d foot;
};

class ClosestPointOnSegmentInterior : public ::testing::TestWithParam<FootCase>
{
};

TEST_P(ClosestPointOnSegmentInterior, FootOrNothing)
{
    const FootCase c = GetParam();
    const std::optional<Eigen::Vector3d> foot = closestPointOnSegmentInterior(c.a, c.b, c.p);
    ASSERT_EQ(foot.has_value(), c.present);
    if (c.present) {
        EXPECT_LE((*foot - c.foot).norm(), 1e-12);
    }
}

const Eigen::Vector3d origin(0, 0, 0);
const Eigen::Vector3d tenX(10, 0, 0);

INSTANTIATE_TEST_SUITE_P(
    SegmentGeometry, ClosestPointOnSegmentInterior,
    ::testing::Values(FootCase{origin, tenX, {3, 4, 0}, true, {3, 0, 0}},
                      FootCase{origin, tenX, {3, 0, 0}, false, origin},  // on the segment
                      FootCase{origin, tenX, {3, 0, 5}, false, origin},  // same x and y
                      FootCase{origin, tenX, {0, 4, 0}, false, origin},  // t = 0
                      FootCase{origin, tenX, {10, 4, 0}, false, origin}, // t = 1
                      FootCase{origin, tenX, {-1, 4, 0}, false, origin},
                      FootCase{origin, origin, {1, 1, 1}, false, origin}, // zero length
                      FootCase{{1, 2, 3}, {5, 6, 3}, {2, 7, 9}, true, {4, 5, 3}},
                      FootCase{origin, tenX, {3, 1e-13, 0}, true, {3, 0, 0}}));

TEST(SegmentGeometry, PerpendicularMarker)
{
    const QPolygonF marker = perpendicularMarkerPolyline(QPointF(0, 0), QPointF(1, 0), QPointF(0, 1), 10);
    const QPolygonF expected(QVector<QPointF>{{0, 0}, {10, 0}, {20, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 20}});
    EXPECT_EQ(marker, expected);
    const QPolygonF shifted = perpendicularMarkerPolyline(QPointF(5, -5), QPointF(0, -1), QPointF(1, 0), 2);
    const QPolygonF expectedShifted(QVector<QPointF>{{5, -5}, {5, -7}, {5, -9}, {5, -7}, {7, -7}, {7, -5}, {9, -5}});
    EXPECT_EQ(shifted, expectedShifted);
}

} // namespace
