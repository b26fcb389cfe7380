#include "products/terrain/ContourSegments.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace {

using contour_lines::appendTriangleLevels;
using contour_lines::joinSegments;
using contour_lines::Polyline;
using contour_lines::triangleSegment;

Triangle3D withHeights(float za, float zb, float zc)
{
    return Triangle3D(QVector3D(0, 0, za), QVector3D(1, 0, zb), QVector3D(0, 1, zc));
}

TEST(ContourSegmentsTest, LevelsOfATriangle)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char *what;
        float za, zb, zc;
        double originZ, equidistance;
        std::vector<int> levels;
    };
    const Case cases[] = {
        {"both bounds inclusive", 0.0f, 0.4f, 1.0f, 100.0, 1.0, {100, 101}},
        {"one level inside", 0.2f, 0.6f, 1.7f, 100.0, 1.0, {101}},
        {"first candidate below the triangle is skipped", 0.4f, 0.6f, 1.2f, 100.0, 1.0, {101}},
        {"first candidate rounds half up", 0.5f, 0.7f, 1.5f, 100.0, 1.0, {101}},
        {"negative levels", -2.3f, -1.0f, -0.6f, 0.0, 1.0, {-2, -1}},
        {"between two levels", 0.1f, 0.2f, 0.9f, 0.0, 1.0, {}},
        {"flat on a level", 2.0f, 2.0f, 2.0f, 0.0, 0.5, {4}},
        {"fine interval", 0.0f, 0.3f, 1.0f, 0.0, 0.25, {0, 1, 2, 3, 4}},
        {"NaN corner", 0.0f, nan, 1.0f, 0.0, 1.0, {}},
        {"infinite corner", 0.0f, 0.5f, inf, 0.0, 1.0, {}},
        {"negative infinite corner", -inf, 0.5f, 3.0f, 0.0, 1.0, {}},
    };
    for (const Case &c : cases) {
        std::vector<int> levels;
        appendTriangleLevels(withHeights(c.za, c.zb, c.zc), c.originZ, c.equidistance, levels);
        EXPECT_EQ(levels, c.levels) << c.what;
    }
}

TEST(ContourSegmentsTest, LevelIndexBeyond32BitsIsRefused)
{
    std::vector<int> levels;
    EXPECT_THROW(appendTriangleLevels(withHeights(0.0f, 0.5f, 1.0f), 1e6, 1e-6, levels), std::invalid_argument);
    EXPECT_THROW(appendTriangleLevels(withHeights(0.0f, 0.5f, 1.0f), -3e9, 1.0, levels), std::invalid_argument);
}

TEST(ContourSegmentsTest, SegmentOfATriangle)
{
    struct Case
    {
        const char *what;
        Triangle3D triangle;
        int level;
        bool exists;
        QVector3D a, b;
    };
    const QVector3D a(0, 0, 1);
    const Case cases[] = {
        {"two edges cut", Triangle3D(QVector3D(0, 0, 0), QVector3D(2, 0, 2), QVector3D(0, 2, 2)), 1, true,
         QVector3D(1, 0, 1), QVector3D(0, 1, 1)},
        {"corner touch gives a zero-length segment", Triangle3D(a, QVector3D(1, 0, 2), QVector3D(0, 1, 2)), 1, true, a,
         a},
        {"through a corner and the opposite edge", Triangle3D(a, QVector3D(1, 0, 0), QVector3D(0, 1, 2)), 1, true, a,
         QVector3D(0.5f, 0.5f, 1)},
        {"through the last corner and the opposite edge",
         Triangle3D(QVector3D(1, 0, 0), QVector3D(0, 1, 2), a), 1, true, QVector3D(0.5f, 0.5f, 1), a},
        {"edge in the level", Triangle3D(a, QVector3D(1, 0, 1), QVector3D(0, 1, 3)), 1, true, QVector3D(1, 0, 1), a},
        {"whole triangle in the level", Triangle3D(a, QVector3D(1, 0, 1), QVector3D(0, 1, 1)), 1, false, {}, {}},
    };
    for (const Case &c : cases) {
        const auto segment = triangleSegment(c.triangle, c.level, 0.0, 1.0);
        ASSERT_EQ(segment.has_value(), c.exists) << c.what;
        if (!c.exists)
            continue;
        EXPECT_EQ(segment->a, c.a) << c.what;
        EXPECT_EQ(segment->b, c.b) << c.what;
    }
}

TEST(ContourSegmentsTest, SharedEdgeIsCutAtOnePoint)
{
    // Heights and level chosen so that interpolating from either end rounds differently.
    const QVector3D p(0.1f, 0.7f, 0.3f), q(1.3f, 0.2f, 2.9f);
    const Triangle3D one(p, q, QVector3D(-1, 0, 0.2f));
    const Triangle3D other(q, p, QVector3D(2, 2, 0.1f));
    for (int level = 1; level <= 2; ++level) {
        const auto s1 = triangleSegment(one, level, 0.123, 0.77);
        const auto s2 = triangleSegment(other, level, 0.123, 0.77);
        ASSERT_TRUE(s1 && s2);
        EXPECT_EQ(s1->a, s2->a);
    }
}

TEST(ContourSegmentsTest, OtherEnd)
{
    const ContourSegment segment{QVector3D(0, 0, 0), QVector3D(1, 0, 5)};
    EXPECT_EQ(contour_lines::otherEnd(QVector3D(0.00009f, -0.00009f, 7), segment), QVector3D(1, 0, 5));
    EXPECT_EQ(contour_lines::otherEnd(QVector3D(1, 0, 0), segment), QVector3D(0, 0, 0));
    EXPECT_FALSE(contour_lines::otherEnd(QVector3D(0.0001f, 0, 0), segment));
    // A segment shorter than the tolerance: the farther end, the first on a tie.
    const ContourSegment tiny{QVector3D(0, 0, 0), QVector3D(0.00005f, 0, 0)};
    EXPECT_EQ(contour_lines::otherEnd(QVector3D(0, 0, 0), tiny), tiny.b);
    EXPECT_EQ(contour_lines::otherEnd(QVector3D(0.00005f, 0, 0), tiny), tiny.a);
    EXPECT_EQ(contour_lines::otherEnd(QVector3D(0.000025f, 0, 0), tiny), tiny.a);
}

TEST(ContourSegmentsTest, ClosedOnlyWhenTheLastSegmentMeetsBothEndsExactly)
{
    const QVector3D A(0, 0, 1), B(1, 0, 1), C(1, 1, 1), D(0, 1, 1);
    const QList<Polyline> closed = joinSegments({{A, B}, {B, C}, {C, D}, {D, A}});
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed[0], (Polyline{C, D, A, B, C}));

    const QVector3D nearD(0.00005f, 1, 1), nearA(0, 0.00005f, 1);
    const QList<Polyline> open = joinSegments({{A, B}, {B, C}, {C, D}, {nearD, nearA}});
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0], (Polyline{C, nearD, A, B, C, D}));
}

TEST(ContourSegmentsTest, NearestContinuationAndSeparateLines)
{
    const QVector3D A(0, 0, 0), B(1, 0, 0);
    // Two continuations of B: the shorter one wins; the other starts a line of its own.
    const QList<Polyline> lines =
        joinSegments({{A, B}, {B, QVector3D(3, 0, 0)}, {QVector3D(1, 0.5f, 0), B}, {QVector3D(10, 10, 0), QVector3D(11, 10, 0)}});
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], (Polyline{A, B, QVector3D(1, 0.5f, 0)}));
    EXPECT_EQ(lines[1], (Polyline{B, QVector3D(3, 0, 0)}));
    EXPECT_EQ(lines[2], (Polyline{QVector3D(10, 10, 0), QVector3D(11, 10, 0)}));
    // Equal distances: the earlier segment wins.
    const QList<Polyline> tie = joinSegments({{A, B}, {B, QVector3D(1, 1, 0)}, {B, QVector3D(1, -1, 0)}});
    EXPECT_EQ(tie[0], (Polyline{A, B, QVector3D(1, 1, 0)}));
    EXPECT_TRUE(joinSegments({}).isEmpty());
}

} // namespace
