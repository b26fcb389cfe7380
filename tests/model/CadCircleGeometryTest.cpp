#include "model/cad/CadCircleGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Circle = HolmvarenGeometryData::Circle;
using Arc = HolmvarenGeometryData::Arc;

void expectNear(const QVector3D &actual, const QVector3D &expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.z(), expected.z(), tolerance);
}

void expectNear(const Eigen::Vector3d &actual, const Eigen::Vector3d &expected, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.z(), expected.z(), tolerance);
}

struct DegenerateTriple
{
    QVector3D p1, p2, p3;
};

class DegenerateThreePoints : public testing::TestWithParam<DegenerateTriple>
{
};

TEST_P(DegenerateThreePoints, GiveNoCircleAndNoArc)
{
    const DegenerateTriple &t = GetParam();
    EXPECT_FALSE(CadUtils::circleFromThreePoints(t.p1, t.p2, t.p3));
    EXPECT_FALSE(CadUtils::arcFromThreePoints(t.p1, t.p2, t.p3));
}

INSTANTIATE_TEST_SUITE_P(
    CadCircleGeometry, DegenerateThreePoints,
    testing::Values(DegenerateTriple{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}},           // collinear
                    DegenerateTriple{{1, 2, 3}, {1, 2, 3}, {4, 0, 1}},           // two coincide
                    DegenerateTriple{{5, 5, 5}, {5, 5, 5}, {5, 5, 5}},           // all coincide
                    DegenerateTriple{{0, 0, 0}, {1e-4f, 0, 0}, {0, 1e-4f, 0}})); // E below 1e-6

TEST(CadCircleGeometry, CircleAndArcThroughThreePointsOfTheUnitCircle)
{
    const auto circle = CadUtils::circleFromThreePoints({1, 0, 0}, {0, 1, 0}, {-1, 0, 0});
    ASSERT_TRUE(circle);
    expectNear(circle->center, {0, 0, 0});
    EXPECT_NEAR(circle->radius, 1.0f, 1e-6f);
    expectNear(circle->extrusion_direction, {0, 0, 1});
    EXPECT_EQ(circle->uid, -1);
    EXPECT_EQ(circle->layer_id, 0);
    EXPECT_FALSE(circle->color);

    for (const auto &order : {std::array<QVector3D, 3>{QVector3D(1, 0, 0), QVector3D(0, 1, 0), QVector3D(-1, 0, 0)},
                              std::array<QVector3D, 3>{QVector3D(-1, 0, 0), QVector3D(0, 1, 0), QVector3D(1, 0, 0)}}) {
        const auto arc = CadUtils::arcFromThreePoints(order[0], order[1], order[2]);
        ASSERT_TRUE(arc);
        expectNear(arc->extrusion_direction, {0, 0, 1});
        EXPECT_NEAR(arc->start_point_angle, 0.0f, 1e-4f);
        EXPECT_NEAR(arc->mid_point_angle, 90.0f, 1e-4f);
        EXPECT_NEAR(arc->end_point_angle, 180.0f, 1e-4f);
    }
    // Given in reverse the circle's own normal points down.
    const auto reversed = CadUtils::circleFromThreePoints({-1, 0, 0}, {0, 1, 0}, {1, 0, 0});
    ASSERT_TRUE(reversed);
    expectNear(reversed->extrusion_direction, {0, 0, -1});
}

TEST(CadCircleGeometry, ArcCrossingZeroDegreesKeepsEndAbove360)
{
    const auto at = [](float degrees) {
        const double r = degrees * 3.141592653589793 / 180.0;
        return QVector3D(float(5.0 * std::cos(r)) + 10.0f, float(5.0 * std::sin(r)) - 3.0f, 2.0f);
    };
    const auto arc = CadUtils::arcFromThreePoints(at(350), at(10), at(20));
    ASSERT_TRUE(arc);
    EXPECT_NEAR(arc->start_point_angle, 350.0f, 1e-3f);
    EXPECT_NEAR(arc->mid_point_angle, 370.0f, 1e-3f);
    EXPECT_NEAR(arc->end_point_angle, 380.0f, 1e-3f);
    EXPECT_NEAR(arc->radius, 5.0f, 1e-4f);
}

TEST(CadCircleGeometry, DiameterCircles)
{
    const auto vertical = CadUtils::circleOnDiameter({1, 2, 0}, {1, 2, 4});
    ASSERT_TRUE(vertical);
    expectNear(vertical->extrusion_direction, {1, 0, 0});
    expectNear(vertical->center, {1, 2, 2});
    EXPECT_FLOAT_EQ(vertical->radius, 2.0f);

    const auto horizontal = CadUtils::circleOnDiameter({0, 0, 0}, {2, 0, 0});
    ASSERT_TRUE(horizontal);
    expectNear(horizontal->extrusion_direction, {0, 0, 1});

    // A sloped diameter: the plane through it closest to horizontal.
    const auto sloped = CadUtils::circleOnDiameter({0, 0, 0}, {1, 0, 1});
    ASSERT_TRUE(sloped);
    expectNear(sloped->extrusion_direction, QVector3D(-1, 0, 1).normalized());

    EXPECT_FALSE(CadUtils::circleOnDiameter({0, 0, 0}, {1.9e-6f, 0, 0}));
    EXPECT_FALSE(CadUtils::circleOnDiameter({3, 3, 3}, {3, 3, 3}));

    const auto aboutCenter = CadUtils::circleFromCenterAndPoint({1, 1, 0}, {4, 5, 0});
    ASSERT_TRUE(aboutCenter);
    expectNear(aboutCenter->center, {1, 1, 0});
    EXPECT_NEAR(aboutCenter->radius, 5.0f, 1e-5f);
    EXPECT_FALSE(CadUtils::circleFromCenterAndPoint({1, 1, 0}, {1, 1, 0}));
}

TEST(CadCircleGeometry, SemicircleRunsFromQToP)
{
    const auto arc = CadUtils::semicircleOnDiameter({1, 0, 0}, {-1, 0, 0});
    ASSERT_TRUE(arc);
    EXPECT_NEAR(arc->start_point_angle, 180.0f, 1e-4f);
    EXPECT_NEAR(arc->mid_point_angle, 270.0f, 1e-4f);
    EXPECT_NEAR(arc->end_point_angle, 360.0f, 1e-4f);
    EXPECT_FALSE(CadUtils::semicircleOnDiameter({0, 0, 0}, {0, 0, 0}));
}

TEST(CadCircleGeometry, AngleOfPointInvertsPointAtAngle)
{
    Circle circle;
    circle.center = QVector3D(3, -2, 7);
    circle.radius = 2.5f;
    for (const QVector3D &normal : {QVector3D(0, 0, 1), QVector3D(0, 0, -3), QVector3D(1, 2, 3), QVector3D(1, 0, 0)}) {
        circle.extrusion_direction = normal;
        for (float theta = 0.0f; theta < 360.0f; theta += 7.5f) {
            const QVector3D p = CadUtils::circlePointAtAngle(circle, theta);
            EXPECT_NEAR((p - circle.center).length(), circle.radius, 1e-5f);
            const float back = CadUtils::angleOfPoint(circle, p);
            EXPECT_GE(back, 0.0f);
            EXPECT_LT(back, 360.0f);
            const float difference = std::remainder(back - theta, 360.0f);
            EXPECT_NEAR(difference, 0.0f, 2e-3f) << "theta " << theta;
        }
    }
    circle.radius = 0.0f;
    EXPECT_EQ(CadUtils::angleOfPoint(circle, QVector3D(10, 10, 10)), 0.0f);
}

TEST(CadCircleGeometry, RotationFromZ)
{
    const Eigen::Quaterniond down = CadUtils::rotationFromZ(Eigen::Vector3d(0, 0, -1));
    EXPECT_EQ(down.x(), 1.0);
    EXPECT_EQ(down.w(), 6.123233995736766e-17);
    EXPECT_TRUE(CadUtils::rotationFromZ(Eigen::Vector3d(0, 0, 1)).isApprox(Eigen::Quaterniond::Identity()));
    const Eigen::Vector3d n = Eigen::Vector3d(1, -2, 0.5).normalized();
    const Eigen::Vector3d rotated = CadUtils::rotationFromZ(n) * Eigen::Vector3d::UnitZ();
    EXPECT_TRUE(rotated.isApprox(n, 1e-12));
}

TEST(CadCircleGeometry, CircleBounds)
{
    Circle circle;
    circle.center = QVector3D(1, 1, 1);
    circle.radius = 2.0f;
    Eigen::Vector3d minimum, maximum;
    const Eigen::Vector3d center = CadUtils::circleBoundingBox(circle, minimum, maximum);
    expectNear(minimum, {-1, -1, 1});
    expectNear(maximum, {3, 3, 1});
    expectNear(center, {1, 1, 1});

    circle.extrusion_direction = QVector3D(5, 0, 0);
    CadUtils::circleBoundingBox(circle, minimum, maximum);
    EXPECT_EQ(minimum.x(), maximum.x());
    expectNear(minimum, {1, -1, -1});

    // Rounding of a normal close to an axis never yields NaN.
    circle.extrusion_direction = QVector3D(1e-8f, 0, 1);
    CadUtils::circleBoundingBox(circle, minimum, maximum);
    EXPECT_TRUE(minimum.allFinite());
    EXPECT_TRUE(maximum.allFinite());
}

TEST(CadCircleGeometry, ArcBounds)
{
    Arc arc;
    arc.radius = 1.0f;
    arc.start_point_angle = 0.0f;
    arc.end_point_angle = 90.0f;
    Eigen::Vector3d minimum, maximum;
    CadUtils::arcBoundingBox(arc, minimum, maximum);
    expectNear(minimum, {0, 0, 0});
    expectNear(maximum, {1, 1, 0});

    arc.end_point_angle = 270.0f;
    CadUtils::arcBoundingBox(arc, minimum, maximum);
    expectNear(minimum, {-1, -1, 0});
    expectNear(maximum, {1, 1, 0});

    // Crossing 0 degrees: 350 to 380 reaches the +x extreme.
    arc.start_point_angle = 350.0f;
    arc.end_point_angle = 380.0f;
    CadUtils::arcBoundingBox(arc, minimum, maximum);
    EXPECT_NEAR(maximum.x(), 1.0, 1e-9);

    // End below start: only the two end points.
    arc.start_point_angle = 350.0f;
    arc.end_point_angle = 10.0f;
    CadUtils::arcBoundingBox(arc, minimum, maximum);
    EXPECT_NEAR(maximum.x(), std::cos(10.0 * 3.141592653589793 / 180.0), 1e-6);
}

} // namespace
