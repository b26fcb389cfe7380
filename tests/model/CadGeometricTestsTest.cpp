#include "model/cad/CadGeometricTests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using CadUtils::Triangle2D;

Triangle2D tri(double ax, double ay, double bx, double by, double cx, double cy)
{
    return Triangle2D{QPointF(ax, ay), QPointF(bx, by), QPointF(cx, cy)};
}

Triangle2D reversed(const Triangle2D &t) { return Triangle2D{t.a, t.c, t.b}; }

struct OverlapCase
{
    Triangle2D t1, t2;
    bool overlap;
};

class TriangleOverlap : public testing::TestWithParam<OverlapCase>
{
};

TEST_P(TriangleOverlap, AnyOrientationAndOrder)
{
    const OverlapCase &c = GetParam();
    EXPECT_EQ(CadUtils::trianglesOverlap2D(c.t1, c.t2), c.overlap);
    EXPECT_EQ(CadUtils::trianglesOverlap2D(c.t2, c.t1), c.overlap);
    EXPECT_EQ(CadUtils::trianglesOverlap2D(reversed(c.t1), c.t2), c.overlap);
    EXPECT_EQ(CadUtils::trianglesOverlap2D(c.t1, reversed(c.t2)), c.overlap);
}

INSTANTIATE_TEST_SUITE_P(
    CadGeometricTests, TriangleOverlap,
    testing::Values(OverlapCase{tri(0, 0, 1, 0, 0, 1), tri(1, 1, 2, 1, 1, 2), false},
                    OverlapCase{tri(0, 0, 1, 0, 0, 1), tri(0.4, 0.4, 2, 0.4, 0.4, 2), true},
                    OverlapCase{tri(0, 0, 1, 0, 0, 1), tri(1, 0, 1, 1, 0, 1), true},   // shared edge
                    OverlapCase{tri(0, 0, 1, 0, 0, 1), tri(1, 0, 2, 0, 2, 1), true},   // shared vertex
                    OverlapCase{tri(0, 0, 4, 0, 0, 4), tri(1, 1, 2, 1, 1, 2), true},   // contained
                    OverlapCase{tri(0, 0, 4, 0, 2, 4), tri(0, 3, 4, 3, 2, -1), true},  // star
                    OverlapCase{tri(0, 0, 1, 0, 0, 1), tri(2, 2, 3, 2, 2, 3), false}));

// Separating-axis reference: convex polygons are disjoint exactly when an edge normal separates them.
bool separated(const Triangle2D &t1, const Triangle2D &t2)
{
    const QPointF p[2][3] = {{t1.a, t1.b, t1.c}, {t2.a, t2.b, t2.c}};
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < 3; ++i) {
            const QPointF e = p[s][(i + 1) % 3] - p[s][i];
            const QPointF n(-e.y(), e.x());
            double min[2] = {1e300, 1e300}, max[2] = {-1e300, -1e300};
            for (int k = 0; k < 2; ++k)
                for (int j = 0; j < 3; ++j) {
                    const double v = QPointF::dotProduct(n, p[k][j]);
                    min[k] = std::min(min[k], v);
                    max[k] = std::max(max[k], v);
                }
            if (max[0] < min[1] || max[1] < min[0])
                return true;
        }
    return false;
}

TEST(CadGeometricTests, TriangleOverlapAgreesWithSeparatingAxes)
{
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> coordinate(0, 8);
    int overlaps = 0;
    for (int i = 0; i < 20000; ++i) {
        auto c = [&] { return double(coordinate(random)); };
        const Triangle2D t1 = tri(c(), c(), c(), c(), c(), c());
        const Triangle2D t2 = tri(c(), c(), c(), c(), c(), c());
        const auto area = [](const Triangle2D &t) {
            return (t.b.x() - t.a.x()) * (t.c.y() - t.a.y()) - (t.c.x() - t.a.x()) * (t.b.y() - t.a.y());
        };
        if (area(t1) == 0.0 || area(t2) == 0.0)
            continue;
        const bool expected = !separated(t1, t2);
        overlaps += expected;
        ASSERT_EQ(CadUtils::trianglesOverlap2D(t1, t2), expected)
            << t1.a.x() << "," << t1.a.y() << " " << t1.b.x() << "," << t1.b.y() << " " << t1.c.x() << ","
            << t1.c.y() << " | " << t2.a.x() << "," << t2.a.y() << " " << t2.b.x() << "," << t2.b.y() << " "
            << t2.c.x() << "," << t2.c.y();
    }
    EXPECT_GT(overlaps, 1000);
}

TEST(CadGeometricTests, RayAndLineAgainstBox)
{
    const CadUtils::Box box = CadUtils::boxFromCorners(Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(1, 1, 1));
    double entry = 0.0, exit = 0.0;

    EXPECT_TRUE(CadUtils::rayBoxIntersection(box, CadUtils::makeRay({-1, 0.5, 0.5}, {1, 0, 0}), entry, exit));
    EXPECT_DOUBLE_EQ(entry, 1.0);
    EXPECT_DOUBLE_EQ(exit, 2.0);

    const CadUtils::Ray inside = CadUtils::makeRay({0.5, 0.5, 0.5}, {1, 0, 0});
    EXPECT_TRUE(CadUtils::rayBoxIntersection(box, inside, entry, exit));
    EXPECT_TRUE(std::isnan(entry));
    EXPECT_DOUBLE_EQ(exit, 0.5);
    EXPECT_TRUE(CadUtils::lineBoxIntersection(box, inside, entry, exit));
    EXPECT_DOUBLE_EQ(entry, -0.5);
    EXPECT_DOUBLE_EQ(exit, 0.5);

    const CadUtils::Ray behind = CadUtils::makeRay({2, 0.5, 0.5}, {1, 0, 0});
    EXPECT_FALSE(CadUtils::rayBoxIntersection(box, behind, entry, exit));
    EXPECT_TRUE(std::isnan(entry));
    EXPECT_TRUE(std::isnan(exit));
    // The line still passes the box, one to two units behind its origin.
    EXPECT_TRUE(CadUtils::lineBoxIntersection(box, behind, entry, exit));
    EXPECT_DOUBLE_EQ(entry, -2.0);
    EXPECT_DOUBLE_EQ(exit, -1.0);

    EXPECT_FALSE(CadUtils::lineBoxIntersection(box, CadUtils::makeRay({2, 5, 0.5}, {1, 0, 0}), entry, exit));
}

TEST(CadGeometricTests, ClosestPointsOfLines)
{
    Eigen::Vector3d onA, onB;
    CadUtils::closestPointsOfLines({0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, 0, 1}, onA, onB);
    EXPECT_LT(onA.norm(), 1e-12);
    EXPECT_TRUE(onB.isApprox(Eigen::Vector3d(0, 1, 0)));

    CadUtils::closestPointsOfLines({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, onA, onB);
    EXPECT_TRUE(onA.isApprox(Eigen::Vector3d(1, 0, 0)));
    EXPECT_TRUE(onB.isApprox(Eigen::Vector3d(1, 1, 0)));
}

TEST(CadGeometricTests, CircleSegmentCounts)
{
    EXPECT_EQ(CadUtils::circleSegmentCount(1, 0.001f), 71);
    EXPECT_EQ(CadUtils::circleSegmentCount(10, 0.001f), 223);
    EXPECT_EQ(CadUtils::circleSegmentCount(100, 0.001f), 703);
    EXPECT_EQ(CadUtils::circleSegmentCount(1, 0.1f), 16);
    EXPECT_EQ(CadUtils::circleSegmentCount(1000, 0.001f), 2257);
    for (const auto &args : {std::make_pair(1.0f, 0.0f), std::make_pair(1.0f, -0.5f), std::make_pair(1.0f, 2.0f),
                             std::make_pair(1.0f, 3.0f), std::make_pair(0.0f, 0.001f), std::make_pair(1e30f, 1e-30f)})
        EXPECT_EQ(CadUtils::circleSegmentCount(args.first, args.second), 16);
    EXPECT_EQ(CadUtils::circleCircumference(1.0), 6.283185307179586);
}

} // namespace
