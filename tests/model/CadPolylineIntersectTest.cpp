#include "model/cad/CadPolylineIntersect.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Points = std::vector<QVector3D>;

// An end segment over the given vertices: fixed vertex from, moving vertex to.
RenderUtility::PolylineSegment endSegment(const Points &points, int from, int to)
{
    RenderUtility::PolylineSegment segment;
    for (const QVector3D &p : points)
        segment.polyline.vertices.append(HolmvarenGeometryData::Vertex(p));
    segment.from = from;
    segment.to = to;
    return segment;
}

// The last two vertices of a longer polyline: (0,0,0) fixed, (10,0,0) moving.
RenderUtility::PolylineSegment longerA(const QVector3D &moving = {10, 0, 0})
{
    return endSegment({{-10, 5, 0}, {0, 0, 0}, moving}, 1, 2);
}

// The two-vertex line (20,-5,0)-(20,5,0): fixed (20,5,0), moving (20,-5,0).
RenderUtility::PolylineSegment verticalB()
{
    return endSegment({{20, -5, 0}, {20, 5, 0}}, 1, 0);
}

const Eigen::Vector3d kUp(0, 0, 1);

struct IntersectCase
{
    const char *name;
    RenderUtility::PolylineSegment a;
    RenderUtility::PolylineSegment b;
    Eigen::Vector3d normal;
    QVector3D pickA;
    QVector3D pickB;
    std::optional<std::pair<QVector3D, QVector3D>> expected;
    int bMovingAfter;
};

TEST(CadPolylineIntersect, MovesBothEndsToTheCrossing)
{
    const std::vector<IntersectCase> cases{
        {"extend A, trim B on the far side of its pick", longerA(), verticalB(), kUp, {5, 0, 0}, {20, -4, 0},
         std::make_pair(QVector3D(20, 0, 0), QVector3D(20, 0, 0)), 1},
        {"B picked near its moving end keeps its indices", longerA(), verticalB(), kUp, {5, 0, 0}, {20, 4, 0},
         std::make_pair(QVector3D(20, 0, 0), QVector3D(20, 0, 0)), 0},
        {"sloped end keeps its slope", endSegment({{-5, 0, 0}, {0, 0, 0}, {10, 0, 10}}, 1, 2), verticalB(), kUp,
         {5, 0, 5}, {20, -4, 0}, std::make_pair(QVector3D(20, 0, 20), QVector3D(20, 0, 0)), 1},
        {"trim A back towards its fixed vertex", longerA({30, 0, 0}), verticalB(), kUp, {5, 0, 0}, {20, -4, 0},
         std::make_pair(QVector3D(20, 0, 0), QVector3D(20, 0, 0)), 1},
        {"parallel segments", longerA(), endSegment({{0, 5, 0}, {10, 5, 0}}, 0, 1), kUp, {5, 0, 0}, {5, 5, 0},
         std::nullopt, 1},
        {"both ends already at the crossing", longerA({20, 0, 0}), endSegment({{20, 5, 0}, {20, 0, 0}}, 0, 1), kUp,
         {5, 0, 0}, {20, 3, 0}, std::nullopt, 1},
        {"crossing behind A's fixed vertex", longerA(), endSegment({{-20, -5, 0}, {-20, 5, 0}}, 1, 0), kUp,
         {5, 0, 0}, {-20, -4, 0}, std::nullopt, 0},
        {"crossing behind the fixed vertex of a two-vertex A", endSegment({{0, 0, 0}, {10, 0, 0}}, 0, 1),
         endSegment({{-20, -5, 0}, {-20, 5, 0}}, 1, 0), kUp, {5, 0, 0}, {-20, -4, 0},
         std::make_pair(QVector3D(-20, 0, 0), QVector3D(-20, 0, 0)), 1},
        // Seen along x the segments cross in (y, z); in plan they are parallel.
        {"working plane facing x", endSegment({{0, 0, 0}, {0, 0, 1}, {0, 0, 4}}, 1, 2),
         endSegment({{5, -3, 10}, {5, 3, 10}}, 1, 0), Eigen::Vector3d(1, 0, 0), {0, 0, 2}, {5, -2, 10},
         std::make_pair(QVector3D(0, 0, 10), QVector3D(5, 0, 10)), 1},
        {"the same segments in plan", endSegment({{0, 0, 0}, {0, 0, 1}, {0, 0, 4}}, 1, 2),
         endSegment({{5, -3, 10}, {5, 3, 10}}, 1, 0), kUp, {0, 0, 2}, {5, -2, 10}, std::nullopt, 0},
    };
    for (IntersectCase c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = CadUtils::intersectPolylineEnds(c.a, c.b, c.normal, c.pickA, c.pickB);
        ASSERT_EQ(result.has_value(), c.expected.has_value());
        if (!result)
            continue;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(result->first.position[k], c.expected->first[k], 1e-4f) << "A coordinate " << k;
            EXPECT_NEAR(result->second.position[k], c.expected->second[k], 1e-4f) << "B coordinate " << k;
        }
        EXPECT_EQ(result->first.red | result->first.green | result->first.blue, 0);
        EXPECT_EQ(c.b.to, c.bMovingAfter);
    }
}

TEST(CadPolylineIntersect, SwapsTheMovingEndOfATwoVertexLineOnly)
{
    // The longer A never exchanges its indices, even when picked beyond the crossing.
    RenderUtility::PolylineSegment a = longerA({30, 0, 0});
    RenderUtility::PolylineSegment b = verticalB();
    ASSERT_TRUE(CadUtils::intersectPolylineEnds(a, b, kUp, {25, 0, 0}, {20, -4, 0}));
    EXPECT_EQ(a.from, 1);
    EXPECT_EQ(a.to, 2);
}

} // namespace
