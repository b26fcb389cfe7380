#include "model/cad/BezierCurves.h"

#include <gtest/gtest.h>

namespace {

void expectNear(const QVector3D &actual, const QVector3D &expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.z(), expected.z(), tolerance);
}

TEST(BezierCurves, ShortChains)
{
    EXPECT_TRUE(bezierSplineThroughPoints({}).isEmpty());
    EXPECT_TRUE(bezierSplineThroughPoints({QVector3D(1, 2, 3)}).isEmpty());
    const QList<BezierCubicSegment> straight = bezierSplineThroughPoints({QVector3D(0, 0, 0), QVector3D(3, 0, 0)});
    ASSERT_EQ(straight.size(), 1);
    EXPECT_EQ(straight[0].P1, QVector3D(0, 0, 0));
    EXPECT_EQ(straight[0].P2, QVector3D(3, 0, 0));
}

TEST(BezierCurves, EvenlySpacedCollinearKeyPoints)
{
    const QList<BezierCubicSegment> chain =
        bezierSplineThroughPoints({QVector3D(0, 0, 0), QVector3D(1, 0, 0), QVector3D(2, 0, 0)});
    ASSERT_EQ(chain.size(), 2);
    expectNear(chain[0].P1, {1.0f / 3.0f, 0, 0});
    expectNear(chain[0].P2, {2.0f / 3.0f, 0, 0});
    expectNear(chain[1].P1, {4.0f / 3.0f, 0, 0});
    expectNear(chain[1].P2, {5.0f / 3.0f, 0, 0});
}

TEST(BezierCurves, ChainIsSmoothAtKeyPoints)
{
    const QList<QVector3D> keys{{0, 0, 0}, {2, 1, 0}, {3, 4, 1}, {6, 4, 2}, {7, 0, 0}};
    const QList<BezierCubicSegment> chain = bezierSplineThroughPoints(keys);
    ASSERT_EQ(chain.size(), 4);
    for (int i = 0; i < chain.size(); ++i) {
        EXPECT_EQ(chain[i].P0, keys[i]);
        EXPECT_EQ(chain[i].P3, keys[i + 1]);
    }
    for (int i = 0; i + 1 < chain.size(); ++i) {
        // First derivatives agree: P2 and the next P1 are symmetric about the key point.
        expectNear(chain[i].P2 + chain[i + 1].P1, 2.0f * keys[i + 1], 1e-4f);
        // Second derivatives agree.
        expectNear(chain[i].P1 - 2.0f * chain[i].P2 + chain[i].P3,
                   chain[i + 1].P0 - 2.0f * chain[i + 1].P1 + chain[i + 1].P2, 1e-4f);
    }
}

TEST(BezierCurves, Sampling)
{
    const BezierCubicSegment segment{{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}};
    float length = -1.0f;
    QList<QVector3D> samples = bezierCubicPoints(segment, 1, length);
    ASSERT_EQ(samples.size(), 2);
    EXPECT_EQ(samples[0], segment.P0);
    EXPECT_EQ(samples[1], segment.P3);
    EXPECT_FLOAT_EQ(length, 4.0f);

    samples = bezierCubicPoints(segment, 2, length);
    ASSERT_EQ(samples.size(), 3);
    expectNear(samples[1], (segment.P0 + 3.0f * segment.P1 + 3.0f * segment.P2 + segment.P3) / 8.0f);

    const BezierCubicSegment straight{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
    bezierCubicPoints(straight, 50, length);
    EXPECT_NEAR(length, QVector3D(3, 3, 3).length(), 1e-4f);

    EXPECT_TRUE(bezierCubicPoints(segment, -3, length).isEmpty());
    EXPECT_EQ(length, 0.0f);
    EXPECT_TRUE(bezierCubicPoints(segment, 0, length).isEmpty());
}

} // namespace
