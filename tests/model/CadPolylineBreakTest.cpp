#include "model/cad/CadPolylineBreak.h"

#include "model/cad/CadCircleGeometry.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Polyline = HolmvarenGeometryData::AbstractPolyline;
using Vertex = HolmvarenGeometryData::Vertex;
using Arc = HolmvarenGeometryData::Arc;
using Points = std::vector<QVector3D>;

constexpr qint64 kCounter = 40;

Polyline polyline(const Points &points, bool closed)
{
    Polyline p;
    p.uid = 7;
    p.layer_id = 2;
    p.color = 0xFF112233u;
    p.line_weight = 0.25f;
    p.closed = closed;
    p.vertex_uid_counter = kCounter;
    for (std::size_t i = 0; i < points.size(); ++i) {
        Vertex v(points[i]);
        v.uid = qint64(i + 1);
        v.color = 0xFFABCDEFu;
        p.vertices.append(v);
    }
    return p;
}

Points positions(const Polyline &p)
{
    Points out;
    for (const Vertex &v : p.vertices)
        out.push_back(v.position);
    return out;
}

double length(const Polyline &p)
{
    double total = 0.0;
    for (int i = 1; i < p.vertices.size(); ++i)
        total += double((p.vertices[i].position - p.vertices[i - 1].position).length());
    return total;
}

void expectPositions(const Polyline &p, const Points &expected)
{
    const Points actual = positions(p);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x(), expected[i].x(), 1e-5f) << "vertex " << i;
        EXPECT_NEAR(actual[i].y(), expected[i].y(), 1e-5f) << "vertex " << i;
        EXPECT_NEAR(actual[i].z(), expected[i].z(), 1e-5f) << "vertex " << i;
    }
}

// Every piece is open, carries the source's identity and attributes, and
// numbers its vertices afresh from the source's counter without colours.
void expectFreshPiece(const Polyline &piece)
{
    EXPECT_FALSE(piece.closed);
    EXPECT_EQ(piece.uid, 7);
    EXPECT_EQ(piece.layer_id, 2);
    EXPECT_EQ(piece.color, 0xFF112233u);
    EXPECT_EQ(piece.line_weight, 0.25f);
    for (int i = 0; i < piece.vertices.size(); ++i) {
        EXPECT_EQ(piece.vertices[i].uid, kCounter + 1 + i);
        EXPECT_FALSE(piece.vertices[i].color.has_value());
    }
    EXPECT_EQ(piece.vertex_uid_counter, kCounter + piece.vertices.size());
}

const Points kBend{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
const Points kSquare{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};

struct BreakCase
{
    const char *name;
    Points source;
    bool closed;
    QVector3D first;
    QVector3D second;
    bool hasResult;
    Points removed;
    std::vector<Points> kept;
};

TEST(CadPolylineBreak, BreaksBetweenTwoPoints)
{
    const std::vector<BreakCase> cases{
        {"across a vertex", kBend, false, {2, 0, 0}, {10, 5, 0}, true,
         {{2, 0, 0}, {10, 0, 0}, {10, 5, 0}}, {{{0, 0, 0}, {2, 0, 0}}, {{10, 5, 0}, {10, 10, 0}}}},
        {"points in reverse order", kBend, false, {10, 5, 0}, {2, 0, 0}, true,
         {{2, 0, 0}, {10, 0, 0}, {10, 5, 0}}, {{{0, 0, 0}, {2, 0, 0}}, {{10, 5, 0}, {10, 10, 0}}}},
        {"inside one segment", kBend, false, {2, 0, 0}, {6, 0, 0}, true, {{2, 0, 0}, {6, 0, 0}},
         {{{0, 0, 0}, {2, 0, 0}}, {{6, 0, 0}, {10, 0, 0}, {10, 10, 0}}}},
        {"at the two ends", kBend, false, {0, 0, 0}, {10, 10, 0}, true, kBend, {}},
        {"from the first end", kBend, false, {0, 0, 0}, {5, 0, 0}, true, {{0, 0, 0}, {5, 0, 0}},
         {{{5, 0, 0}, {10, 0, 0}, {10, 10, 0}}}},
        {"on a vertex, kept once", kBend, false, {10, 0, 0}, {10, 4, 0}, true, {{10, 0, 0}, {10, 4, 0}},
         {{{0, 0, 0}, {10, 0, 0}}, {{10, 4, 0}, {10, 10, 0}}}},
        {"points closer than the tolerance", kBend, false, {5, 0, 0}, {5.00005f, 0, 0}, false, {}, {}},
        {"a point off the polyline", kBend, false, {5, 0.001f, 0}, {10, 5, 0}, false, {}, {}},
        {"closed: shorter corner removed", kSquare, true, {5, 0, 0}, {10, 5, 0}, true,
         {{5, 0, 0}, {10, 0, 0}, {10, 5, 0}}, {{{10, 5, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}, {5, 0, 0}}}},
        {"closed: kept part joins across the seam", kSquare, true, {10, 5, 0}, {0, 5, 0}, true,
         {{10, 5, 0}, {10, 10, 0}, {0, 10, 0}, {0, 5, 0}}, {{{0, 5, 0}, {0, 0, 0}, {10, 0, 0}, {10, 5, 0}}}},
        {"closed: break on the closing segment", kSquare, true, {0, 8, 0}, {0, 2, 0}, true,
         {{0, 8, 0}, {0, 2, 0}}, {{{0, 2, 0}, {0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 8, 0}}}},
        {"closed: longer middle kept", kSquare, true, {2, 0, 0}, {0, 2, 0}, true,
         {{0, 2, 0}, {0, 0, 0}, {2, 0, 0}}, {{{2, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 2, 0}}}},
    };
    for (const BreakCase &c : cases) {
        SCOPED_TRACE(c.name);
        Polyline source = polyline(c.source, c.closed);
        const auto result = CadUtils::breakPolylineAt(source, c.first, c.second);
        ASSERT_EQ(result.has_value(), c.hasResult);
        if (!result)
            continue;
        expectPositions(result->first, c.removed);
        expectFreshPiece(result->first);
        ASSERT_EQ(result->second.size(), c.kept.size());
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            expectPositions(result->second[i], c.kept[i]);
            expectFreshPiece(result->second[i]);
        }
    }
}

TEST(CadPolylineBreak, ClosedSquareOppositeMiddlesRemovesTheMiddleList)
{
    const auto result = CadUtils::breakPolylineAt(polyline(kSquare, true), {5, 0, 0}, {5, 10, 0});
    ASSERT_TRUE(result);
    EXPECT_DOUBLE_EQ(length(result->first), 20.0);
    ASSERT_EQ(result->second.size(), 1u);
    EXPECT_DOUBLE_EQ(length(result->second[0]), 20.0);
    expectPositions(result->first, {{5, 0, 0}, {10, 0, 0}, {10, 10, 0}, {5, 10, 0}});
}

TEST(CadPolylineBreak, WalksPastDegenerateSegments)
{
    const Points withRepeat{{0, 0, 0}, {4, 0, 0}, {4, 0, 0}, {10, 0, 0}};
    const auto result = CadUtils::breakPolylineAt(polyline(withRepeat, false), {2, 0, 0}, {6, 0, 0});
    ASSERT_TRUE(result);
    expectPositions(result->first, {{2, 0, 0}, {4, 0, 0}, {6, 0, 0}});
    ASSERT_EQ(result->second.size(), 2u);
    expectPositions(result->second[1], {{6, 0, 0}, {10, 0, 0}});
}

TEST(CadPolylineBreak, RefusesTooFewVertices)
{
    EXPECT_FALSE(CadUtils::breakPolylineAt(polyline({{1, 1, 1}}, false), {1, 1, 1}, {1, 1, 1}));
    EXPECT_TRUE(CadUtils::splitPolylineAt(polyline({{1, 1, 1}}, false), {1, 1, 1}).empty());
}

TEST(CadPolylineSplit, SplitsOpenAndClosedPolylines)
{
    // Open: two pieces; the copied vertices keep uid and colour, the break vertex is new.
    const auto open = CadUtils::splitPolylineAt(polyline(kBend, false), {10, 5, 0});
    ASSERT_EQ(open.size(), 2u);
    expectPositions(open[0], {{0, 0, 0}, {10, 0, 0}, {10, 5, 0}});
    expectPositions(open[1], {{10, 5, 0}, {10, 10, 0}});
    EXPECT_EQ(open[0].vertices[1].uid, 2);
    EXPECT_EQ(open[0].vertices[1].color, 0xFFABCDEFu);
    EXPECT_EQ(open[0].vertices[2].uid, kCounter + 1);
    EXPECT_FALSE(open[0].vertices[2].color.has_value());
    EXPECT_EQ(open[1].vertices[0].uid, kCounter + 1);
    EXPECT_EQ(open[1].vertices[1].uid, 3);
    EXPECT_FALSE(open[0].closed || open[1].closed);

    // At the first vertex the first piece would be a single vertex.
    EXPECT_TRUE(CadUtils::splitPolylineAt(polyline(kBend, false), {0, 0, 0}).empty());
    EXPECT_TRUE(CadUtils::splitPolylineAt(polyline(kBend, false), {5, 1, 0}).empty());

    // Closed triangle: stays closed and gains the vertex.
    const auto closed =
        CadUtils::splitPolylineAt(polyline({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, true), {5, 5, 0});
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_TRUE(closed[0].closed);
    expectPositions(closed[0], {{0, 0, 0}, {10, 0, 0}, {5, 5, 0}, {0, 10, 0}});
    const std::vector<qint64> uids{1, 2, kCounter + 1, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(closed[0].vertices[i].uid, uids[std::size_t(i)]);
}

TEST(CadPolylineVertexHelpers, AppendRenumbersMissingAndClashingUids)
{
    QVector<Vertex> list;
    qint64 counter = 10;
    Vertex a({0, 0, 0});
    a.uid = 3;
    Vertex b({1, 0, 0});
    b.uid = 3;
    Vertex c({2, 0, 0});
    Vertex d({3, 0, 0});
    d.uid = 5;
    CadUtils::appendVertices(list, counter, {a, b, c, d});
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].uid, 3);
    EXPECT_EQ(list[1].uid, 11);
    EXPECT_EQ(list[2].uid, 12);
    EXPECT_EQ(list[3].uid, 5);
    EXPECT_EQ(counter, 12);

    QVector<Vertex> positions;
    CadUtils::appendPositionIfDistinct(positions, {1, 1, 1});
    CadUtils::appendPositionIfDistinct(positions, {1.00009f, 1, 1});
    CadUtils::appendPositionIfDistinct(positions, {1.0002f, 1, 1});
    ASSERT_EQ(positions.size(), 2);
    EXPECT_EQ(positions[1].uid, -1);
}

Arc arc(float start, float end, float radius = 2.0f)
{
    Arc a;
    a.uid = 9;
    a.layer_id = 4;
    a.color = 0xFF445566u;
    a.line_weight = 1.5f;
    a.center = {1, 2, 3};
    a.radius = radius;
    a.start_point_angle = start;
    a.end_point_angle = end;
    a.mid_point_angle = (start + end) / 2.0f;
    return a;
}

struct ArcCase
{
    const char *name;
    float start;
    float end;
    float first;
    float second;
    bool hasResult;
    std::array<float, 3> removed;
    std::vector<std::array<float, 3>> kept;
};

void expectArc(const Arc &piece, const std::array<float, 3> &angles)
{
    EXPECT_NEAR(piece.start_point_angle, angles[0], 2e-3f);
    EXPECT_NEAR(piece.mid_point_angle, angles[1], 2e-3f);
    EXPECT_NEAR(piece.end_point_angle, angles[2], 2e-3f);
    EXPECT_EQ(piece.uid, -1);
    EXPECT_EQ(piece.layer_id, 4);
    EXPECT_EQ(piece.color, 0xFF445566u);
    EXPECT_EQ(piece.radius, 2.0f);
    EXPECT_EQ(piece.center, QVector3D(1, 2, 3));
}

TEST(CadArcBreak, BreaksBetweenTwoAngles)
{
    const std::vector<ArcCase> cases{
        {"across 0 degrees", 350, 40, 0, 20, true, {360, 370, 380}, {{350, 355, 360}, {380, 390, 400}}},
        {"points in reverse order", 350, 40, 20, 0, true, {360, 370, 380}, {{350, 355, 360}, {380, 390, 400}}},
        {"inside", 10, 100, 30, 60, true, {30, 45, 60}, {{10, 20, 30}, {60, 80, 100}}},
        {"beyond the end, nearer the end", 10, 100, 50, 120, true, {50, 75, 100}, {{10, 30, 50}}},
        {"beyond the end, nearer the start", 10, 100, 50, 355, true, {10, 30, 50}, {{50, 75, 100}}},
        {"the whole arc", 10, 100, 10, 100, true, {10, 55, 100}, {}},
        {"coinciding angles", 10, 100, 40, 40.005f, false, {}, {}},
    };
    for (const ArcCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Arc source = arc(c.start, c.end);
        const auto result = CadUtils::arcBreakAt(source, CadUtils::circlePointAtAngle(source, c.first),
                                                 CadUtils::circlePointAtAngle(source, c.second));
        ASSERT_EQ(result.has_value(), c.hasResult);
        if (!result)
            continue;
        expectArc(result->first, c.removed);
        ASSERT_EQ(result->second.size(), c.kept.size());
        for (std::size_t i = 0; i < c.kept.size(); ++i)
            expectArc(result->second[i], c.kept[i]);
    }
}

TEST(CadArcBreak, RefusesDegenerateArcs)
{
    const Arc tiny = arc(0, 90, 1e-4f);
    EXPECT_FALSE(CadUtils::arcBreakAt(tiny, {1, 2, 3}, {1, 2, 3}));
    const Arc noSweep = arc(45, 45.005f);
    EXPECT_FALSE(CadUtils::arcBreakAt(noSweep, CadUtils::circlePointAtAngle(noSweep, 45),
                                      CadUtils::circlePointAtAngle(noSweep, 90)));
}

} // namespace
