#include "model/cad/CadPolylineHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Line = HolmvarenGeometryData::Line;
using Vertex = HolmvarenGeometryData::Vertex;

Line makeLine(std::initializer_list<QVector3D> positions, bool closed, int layerId)
{
    Line line;
    for (const QVector3D &p : positions)
        line.vertices.append(Vertex(p));
    line.closed = closed;
    line.layer_id = layerId;
    return line;
}

TEST(CadPolylineHelpers, ClosedLinePolygons)
{
    HolmvarenGeometryData data;
    data.origin = Eigen::Vector3d(1000, 2000, 0);
    data.lines.append(makeLine({{1.5f, 2.5f, 7}, {3, 0, 0}, {0, 3, 0}}, true, 1));
    data.lines.append(makeLine({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false, 1)); // open
    data.lines.append(makeLine({{0, 0, 0}, {1, 0, 0}}, true, 1));             // two vertices
    data.lines.append(makeLine({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true, 2)); // other layer
    data.measurements.append(HolmvarenGeometryData::Measurement());

    const std::vector<QPolygonF> polygons = CadUtils::closedLinePolygons(data, {1});
    ASSERT_EQ(polygons.size(), 1u);
    ASSERT_EQ(polygons[0].size(), 3);
    EXPECT_EQ(polygons[0][0], QPointF(1001.5, 2002.5));
    EXPECT_EQ(polygons[0][2], QPointF(1000.0, 2003.0));
    EXPECT_TRUE(CadUtils::closedLinePolygons(data, {}).empty());
}

TEST(CadPolylineHelpers, PastHalfLength)
{
    const Line line = makeLine({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, false, 0);
    EXPECT_FALSE(CadUtils::isPastHalfLength(line, {8, 0, 0}, 0));
    EXPECT_TRUE(CadUtils::isPastHalfLength(line, {10, 1, 0}, 1));
    EXPECT_FALSE(CadUtils::isPastHalfLength(line, {10, 0, 0}, 1));
    EXPECT_FALSE(CadUtils::isPastHalfLength(line, {10, 10, 0}, 2));
    EXPECT_FALSE(CadUtils::isPastHalfLength(line, {10, 10, 0}, -1));
    EXPECT_FALSE(CadUtils::isPastHalfLength(makeLine({{0, 0, 0}}, false, 0), {0, 0, 0}, 0));
    EXPECT_FALSE(CadUtils::isPastHalfLength(Line(), {0, 0, 0}, 0));
}

TEST(CadPolylineHelpers, ProjectionParameter)
{
    const QLineF line(QPointF(1, 2), QPointF(4, 6));
    EXPECT_DOUBLE_EQ(CadUtils::projectionParameter(line.p1(), line), 0.0);
    EXPECT_DOUBLE_EQ(CadUtils::projectionParameter(line.p2(), line), 1.0);
    EXPECT_DOUBLE_EQ(CadUtils::projectionParameter(2.0 * line.p2() - line.p1(), line), 2.0);
    EXPECT_TRUE(std::isinf(CadUtils::projectionParameter(QPointF(5, 5), QLineF(QPointF(1, 1), QPointF(1, 1)))));
}

TEST(CadPolylineHelpers, LiftAndTrimExtend)
{
    RenderUtility::SimplePoint start;
    start.position = QVector3D(0, 0, 10);
    start.red = 200;
    start.green = 1;
    RenderUtility::SimplePoint end;
    end.position = QVector3D(10, 20, 30);
    end.blue = 9;
    const CadUtils::Segment3D segment{start, end};
    const QLineF line(QPointF(0, 0), QPointF(2, 0));

    const auto atStart = CadUtils::trimExtendIntersection(line, QPointF(0, 0), segment);
    ASSERT_TRUE(atStart);
    EXPECT_EQ(atStart->position, start.position);
    EXPECT_EQ(atStart->red, 200);
    EXPECT_EQ(atStart->green, 1);
    const auto atEnd = CadUtils::trimExtendIntersection(line, QPointF(2, 0), segment);
    ASSERT_TRUE(atEnd);
    EXPECT_EQ(atEnd->blue, 9);

    const auto middle = CadUtils::trimExtendIntersection(line, QPointF(1, 0), segment);
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->position, QVector3D(5, 10, 20));
    EXPECT_EQ(middle->red, 0);
    EXPECT_EQ(middle->green, 0);
    EXPECT_EQ(middle->blue, 0);

    const auto extended = CadUtils::liftToSegment(line, QPointF(3, 0), segment);
    ASSERT_TRUE(extended);
    EXPECT_EQ(extended->position, QVector3D(15, 30, 40));

    // A line without length gives a finite point, never infinite coordinates.
    const auto degenerate = CadUtils::liftToSegment(QLineF(QPointF(1, 1), QPointF(1, 1)), QPointF(4, 4), segment);
    ASSERT_TRUE(degenerate);
    EXPECT_EQ(degenerate->position, start.position);
}

} // namespace
