#include "model/cad/CadArcEditing.h"

#include "model/cad/CadCircleGeometry.h"

#include <gtest/gtest.h>

namespace {

using Circle = HolmvarenGeometryData::Circle;
using Arc = HolmvarenGeometryData::Arc;

Circle unitCircle()
{
    Circle circle;
    circle.uid = 12;
    circle.layer_id = 3;
    circle.color = 0xFF102030u;
    circle.line_weight = 0.5f;
    circle.radius = 1.0f;
    return circle;
}

Arc arc(float start, float mid, float end)
{
    Arc a;
    a.radius = 1.0f;
    a.start_point_angle = start;
    a.mid_point_angle = mid;
    a.end_point_angle = end;
    return a;
}

QVector3D pointAt(float degrees) { return CadUtils::circlePointAtAngle(unitCircle(), degrees); }

void expectAngles(const Arc &a, float start, float mid, float end)
{
    EXPECT_NEAR(a.start_point_angle, start, 2e-3f);
    EXPECT_NEAR(a.mid_point_angle, mid, 2e-3f);
    EXPECT_NEAR(a.end_point_angle, end, 2e-3f);
}

TEST(CadArcEditing, TinyCirclesAreNeitherOpenedNorSplit)
{
    Circle circle = unitCircle();
    circle.radius = 1e-4f;
    EXPECT_FALSE(CadUtils::openCircleAt(circle, QVector3D(1e-4f, 0, 0)));
    EXPECT_FALSE(CadUtils::arcSegments(circle, QVector3D(1e-4f, 0, 0), QVector3D(0, 1e-4f, 0)));
    Arc tiny = arc(0, 90, 180);
    tiny.radius = 1e-4f;
    EXPECT_FALSE(CadUtils::splitArcAt(tiny, QVector3D(0, 1e-4f, 0)));
}

TEST(CadArcEditing, OpenCircleKeepsAttributesAndLeavesAGap)
{
    const auto opened = CadUtils::openCircleAt(unitCircle(), pointAt(90));
    ASSERT_TRUE(opened);
    expectAngles(*opened, 90, 270, 449.99f);
    EXPECT_EQ(opened->uid, -1);
    EXPECT_EQ(opened->layer_id, 3);
    EXPECT_EQ(opened->color, 0xFF102030u);
    EXPECT_EQ(opened->line_weight, 0.5f);
}

TEST(CadArcEditing, CircleSegmentsShorterFirstInEitherOrder)
{
    for (const auto &points : {std::make_pair(10.0f, 100.0f), std::make_pair(100.0f, 10.0f)}) {
        const auto pair = CadUtils::arcSegments(unitCircle(), pointAt(points.first), pointAt(points.second));
        ASSERT_TRUE(pair);
        expectAngles(pair->first, 10, 55, 100);
        expectAngles(pair->second, 100, 235, 370);
    }
    EXPECT_FALSE(CadUtils::arcSegments(unitCircle(), pointAt(0), pointAt(359.995f)));
    EXPECT_FALSE(CadUtils::arcSegments(unitCircle(), pointAt(40), pointAt(40.005f)));
}

TEST(CadArcEditing, SplitArc)
{
    auto pair = CadUtils::splitArcAt(arc(350, 360, 370), pointAt(0));
    ASSERT_TRUE(pair);
    expectAngles(pair->first, 350, 355, 360);
    expectAngles(pair->second, 360, 365, 370);

    // End stored below start reads as the arc 350 to 370.
    pair = CadUtils::splitArcAt(arc(350, 0, 10), pointAt(0));
    ASSERT_TRUE(pair);
    expectAngles(pair->first, 350, 355, 360);
    expectAngles(pair->second, 360, 365, 370);

    // Cuts at an end or outside the arc are refused.
    EXPECT_FALSE(CadUtils::splitArcAt(arc(0, 45, 90), pointAt(0)));
    EXPECT_FALSE(CadUtils::splitArcAt(arc(0, 45, 90), pointAt(90)));
    EXPECT_FALSE(CadUtils::splitArcAt(arc(0, 45, 90), pointAt(180)));
}

TEST(CadArcEditing, JoinArcs)
{
    Arc first = arc(0, 45, 90);
    first.uid = 77;
    first.layer_id = 4;
    auto joined = CadUtils::joinArcs(first, arc(90, 135, 180));
    ASSERT_TRUE(joined);
    expectAngles(*joined, 0, 90, 180);
    EXPECT_EQ(joined->uid, 77);
    EXPECT_EQ(joined->layer_id, 4);

    joined = CadUtils::joinArcs(arc(90, 135, 180), arc(0, 45, 90));
    ASSERT_TRUE(joined);
    expectAngles(*joined, 0, 90, 180);

    joined = CadUtils::joinArcs(arc(0, 90, 180), arc(180, 270, 360));
    ASSERT_TRUE(joined);
    expectAngles(*joined, 0, 180, 360);
    EXPECT_TRUE(CadUtils::isFullCircle(*joined));

    EXPECT_FALSE(CadUtils::joinArcs(arc(0, 45, 90), arc(180, 225, 270)));
    Arc elsewhere = arc(90, 135, 180);
    elsewhere.center = QVector3D(0.001f, 0, 0);
    EXPECT_FALSE(CadUtils::joinArcs(arc(0, 45, 90), elsewhere));
    Arc larger = arc(90, 135, 180);
    larger.radius = 1.01f;
    EXPECT_FALSE(CadUtils::joinArcs(arc(0, 45, 90), larger));
    Arc tilted = arc(90, 135, 180);
    tilted.extrusion_direction = QVector3D(0, 1, 1);
    EXPECT_FALSE(CadUtils::joinArcs(arc(0, 45, 90), tilted));
}

TEST(CadArcEditing, FullCircleAndCoincidence)
{
    EXPECT_TRUE(CadUtils::isFullCircle(arc(0, 180, 359.99f)));
    EXPECT_FALSE(CadUtils::isFullCircle(arc(0, 180, 359.98f)));
    EXPECT_TRUE(CadUtils::pointsCoincide(QVector3D(1, 1, 1), QVector3D(1, 1, 1.00009f)));
    EXPECT_FALSE(CadUtils::pointsCoincide(QVector3D(1, 1, 1), QVector3D(1, 1, 1.0002f)));
}

TEST(CadArcEditing, MoveDefiningPoint)
{
    Arc moved = arc(0, 90, 180);
    moved.uid = 5;
    moved.layer_id = 2;
    const float angle = CadUtils::arcPointAtAngle(moved, QVector3D(0, -1, 0), 90.0f);
    EXPECT_NEAR(angle, 270.0f, 1e-3f);
    expectAngles(moved, 180, 270, 360);
    EXPECT_EQ(moved.uid, 5);
    EXPECT_EQ(moved.layer_id, 2);

    Arc unchanged = arc(0, 90, 180);
    EXPECT_EQ(CadUtils::arcPointAtAngle(unchanged, QVector3D(0, 0, 0), 90.0f), 90.0f);
    expectAngles(unchanged, 0, 90, 180);
    EXPECT_EQ(CadUtils::arcPointAtAngle(unchanged, QVector3D(0, 2, 0), 33.0f), 33.0f);
    expectAngles(unchanged, 0, 90, 180);
}

TEST(CadArcEditing, CopyGeometryLeavesIdentity)
{
    Arc target = arc(1, 2, 3);
    target.uid = 9;
    target.layer_id = 8;
    Arc source = arc(10, 20, 30);
    source.center = QVector3D(1, 2, 3);
    source.radius = 4.0f;
    source.extrusion_direction = QVector3D(0, 1, 0);
    source.uid = 1;
    CadUtils::copyArcGeometry(target, source);
    EXPECT_EQ(target.uid, 9);
    EXPECT_EQ(target.layer_id, 8);
    EXPECT_EQ(target.center, source.center);
    EXPECT_EQ(target.extrusion_direction, source.extrusion_direction);
    expectAngles(target, 10, 20, 30);

    Circle circle = unitCircle();
    Circle other;
    other.radius = 7.0f;
    other.center = QVector3D(1, 1, 1);
    CadUtils::copyCircleGeometry(circle, other);
    EXPECT_EQ(circle.uid, 12);
    EXPECT_EQ(circle.radius, 7.0f);
    EXPECT_EQ(circle.center, other.center);
}

} // namespace
