#include "mesh/CadToMeshProjection.h"

#include "SurfaceTestSupport.h"

#include "core/Approximator.h"
#include "model/cad/CadCircleGeometry.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <QVector2D>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using Drawing = HolmvarenGeometryData;
using Method = CadToMeshProjection::ProjectionMethod;

// World heights above 100: the ground everywhere over [0, 20]², a bridge deck over [5, 15] x [8, 12].
float ground(float x, float y)
{
    return 2.0f + 0.1f * x + 0.05f * y;
}
float deck(float x, float)
{
    return 8.0f + 0.02f * x;
}

const Eigen::Vector3d kMeshOrigin(1000, 2000, 100);
const Eigen::Vector3d kDrawingOrigin(1000, 2000, 90);

// Heights in the drawing's frame.
float groundInDrawing(float x, float y)
{
    return ground(x, y) + 10.0f;
}
float deckInDrawing(float x, float y)
{
    return deck(x, y) + 10.0f;
}

HolmvarenMesh::Ptr terrainWithBridge()
{
    std::vector<Eigen::Vector3f> points;
    std::vector<HolmvarenMesh::Triangle> triangles;
    const auto world = [](float x, float y, float z) {
        return Eigen::Vector3f(float(kMeshOrigin.x()) + x, float(kMeshOrigin.y()) + y, float(kMeshOrigin.z()) + z);
    };
    const int n = 21;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            points.push_back(world(float(i), float(j), ground(float(i), float(j))));
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < n; ++i) {
            const std::uint32_t a = std::uint32_t(j * n + i), b = a + 1, c = a + std::uint32_t(n), d = c + 1;
            triangles.push_back({a, b, d});
            triangles.push_back({a, d, c});
        }
    }
    const std::uint32_t first = std::uint32_t(points.size());
    for (const auto &corner : {std::make_pair(5.0f, 8.0f), {15.0f, 8.0f}, {15.0f, 12.0f}, {5.0f, 12.0f}})
        points.push_back(world(corner.first, corner.second, deck(corner.first, corner.second)));
    triangles.push_back({first, first + 1, first + 2});
    triangles.push_back({first, first + 2, first + 3});
    HolmvarenMesh::Ptr mesh = korvenda::test::meshOf(points, triangles);
    mesh->setOrigin(Origin{kMeshOrigin.x(), kMeshOrigin.y(), kMeshOrigin.z()});
    return mesh;
}

void addPoint(Drawing &drawing, const QVector3D &at, int layer = 0)
{
    Drawing::Point point;
    point.location = at;
    point.layer_id = layer;
    drawing.points.append(point);
}

struct PointCase
{
    const char *name;
    Method method;
    float x;
    float y;
    float expected;
};

TEST(CadToMeshProjection, TakesTheLowestOrHighestSurface)
{
    const HolmvarenMesh::Ptr mesh = terrainWithBridge();
    const std::vector<PointCase> cases{
        {"under the bridge, lowest", CadToMeshProjection::Lowest, 10.3f, 9.6f, groundInDrawing(10.3f, 9.6f)},
        {"under the bridge, highest", CadToMeshProjection::Highest, 10.3f, 9.6f, deckInDrawing(10.3f, 9.6f)},
        {"open ground, lowest", CadToMeshProjection::Lowest, 2.5f, 17.25f, groundInDrawing(2.5f, 17.25f)},
        {"open ground, highest", CadToMeshProjection::Highest, 2.5f, 17.25f, groundInDrawing(2.5f, 17.25f)},
        {"outside the mesh keeps its height", CadToMeshProjection::Highest, 30.0f, 5.0f, -4.0f},
    };
    for (const PointCase &c : cases) {
        SCOPED_TRACE(c.name);
        Drawing drawing;
        drawing.origin = kDrawingOrigin;
        addPoint(drawing, {c.x, c.y, -4.0f});
        Drawing::Circle circle;
        circle.center = {c.x, c.y, -4.0f};
        circle.radius = 0.5f;
        drawing.circles.append(circle);
        CadToMeshProjection projection(drawing, mesh.get());
        projection.projectionMethod = c.method;
        projection.project(nullptr);
        EXPECT_NEAR(drawing.points[0].location.z(), c.expected, 1e-3f);
        EXPECT_EQ(drawing.points[0].location.x(), c.x);
        EXPECT_NEAR(drawing.circles[0].center.z(), c.expected, 1e-3f);
        EXPECT_EQ(drawing.circles[0].radius, 0.5f);
    }
}

TEST(CadToMeshProjection, FillsMissedVerticesAlongALine)
{
    const HolmvarenMesh::Ptr mesh = terrainWithBridge();
    Drawing drawing;
    drawing.origin = kDrawingOrigin;
    Drawing::Line line;
    // Only the second and the fourth vertex are over the mesh; plan lengths 20 and 10 around the third.
    for (const QVector3D &p : {QVector3D(-5, 5, 0), QVector3D(5, 5, 0), QVector3D(25, 5, 0), QVector3D(15, 5, 0),
                               QVector3D(15, 30, 0)})
        line.vertices.append(Drawing::Vertex(p));
    line.vertices[2].uid = 77;
    line.closed = true;
    drawing.lines.append(line);
    Drawing::Measurement measurement;
    measurement.vertices = line.vertices;
    measurement.display_slope = true;
    drawing.measurements.append(measurement);

    CadToMeshProjection projection(drawing, mesh.get());
    projection.project(nullptr);
    const float second = groundInDrawing(5, 5);
    const float fourth = groundInDrawing(15, 5);
    const std::vector<float> expected{second, second, second + (2.0f / 3.0f) * (fourth - second), fourth, fourth};
    const std::vector<const Drawing::AbstractPolyline *> projectedLines{&drawing.lines[0], &drawing.measurements[0]};
    for (const Drawing::AbstractPolyline *projected : projectedLines) {
        ASSERT_EQ(projected->vertices.size(), 5);
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(projected->vertices[i].position.z(), expected[std::size_t(i)], 1e-3f) << "vertex " << i;
            EXPECT_EQ(projected->vertices[i].position.toVector2D(), line.vertices[i].position.toVector2D());
        }
        EXPECT_EQ(projected->vertices[2].uid, 77);
    }
    EXPECT_TRUE(drawing.lines[0].closed);
    EXPECT_TRUE(drawing.measurements[0].display_slope);
}

TEST(CadToMeshProjection, MovesOnlyChosenUnlockedLayers)
{
    const HolmvarenMesh::Ptr mesh = terrainWithBridge();
    Drawing drawing;
    drawing.origin = kDrawingOrigin;
    drawing.layers[1] = Drawing::Layer("chosen");
    drawing.layers[2] = Drawing::Layer("other");
    drawing.layers[3] = Drawing::Layer("locked");
    drawing.layers[3].locked = true;
    for (int layer : {1, 2, 3, 9})
        addPoint(drawing, {3, 3, 0}, layer);

    CadToMeshProjection projection(drawing, mesh.get());
    projection.layers = std::set<int>{1, 3, 9};
    projection.project(nullptr);
    EXPECT_NEAR(drawing.points[0].location.z(), groundInDrawing(3, 3), 1e-3f);
    EXPECT_EQ(drawing.points[1].location.z(), 0.0f);
    EXPECT_EQ(drawing.points[2].location.z(), 0.0f);
    // A layer id the drawing does not know counts as an unlocked layer.
    EXPECT_NEAR(drawing.points[3].location.z(), groundInDrawing(3, 3), 1e-3f);
}

TEST(CadToMeshProjection, TurnsAnArcProjectedFlatIntoALine)
{
    const HolmvarenMesh::Ptr mesh = terrainWithBridge();
    Drawing drawing;
    drawing.origin = kDrawingOrigin;
    drawing.layers[4] = Drawing::Layer("arcs");
    // A vertical arc: its plan image is a segment, and the plane ground keeps it straight.
    Drawing::Arc vertical;
    vertical.uid = 5;
    vertical.layer_id = 4;
    vertical.color = 0xFF00FF00u;
    vertical.center = {3, 3, 0};
    vertical.radius = 1;
    vertical.extrusion_direction = {0, 1, 0};
    vertical.start_point_angle = 0;
    vertical.mid_point_angle = 45;
    vertical.end_point_angle = 90;
    Drawing::Arc flat;
    flat.uid = 6;
    flat.center = {16, 16, 0};
    flat.radius = 2;
    flat.start_point_angle = 0;
    flat.mid_point_angle = 90;
    flat.end_point_angle = 180;
    drawing.arcs = {vertical, flat};

    CadToMeshProjection projection(drawing, mesh.get());
    projection.project(nullptr);
    ASSERT_EQ(drawing.arcs.size(), 1);
    EXPECT_EQ(drawing.arcs[0].uid, 6);
    // The flat arc now lies on the sloped ground: its defining points are on it.
    for (float angle : {drawing.arcs[0].start_point_angle, drawing.arcs[0].mid_point_angle,
                        drawing.arcs[0].end_point_angle}) {
        const QVector3D p = CadUtils::circlePointAtAngle(drawing.arcs[0], angle);
        EXPECT_NEAR(p.z(), groundInDrawing(p.x(), p.y()), 2e-3f);
    }
    ASSERT_EQ(drawing.lines.size(), 1);
    const Drawing::Line &line = drawing.lines[0];
    EXPECT_EQ(line.layer_id, 4);
    EXPECT_EQ(line.color, 0xFF00FF00u);
    EXPECT_FALSE(line.closed);
    ASSERT_EQ(line.vertices.size(), 3);
    const QVector3D start = CadUtils::circlePointAtAngle(vertical, 0);
    EXPECT_NEAR(line.vertices[0].position.x(), start.x(), 1e-4f);
    EXPECT_NEAR(line.vertices[0].position.z(), groundInDrawing(start.x(), start.y()), 1e-3f);
}

TEST(CadToMeshProjection, RefusesOrSkipsWithoutChangingTheDrawing)
{
    Drawing drawing;
    drawing.origin = kDrawingOrigin;
    addPoint(drawing, {3, 3, -1});

    CadToMeshProjection noMesh(drawing, nullptr);
    EXPECT_THROW(noMesh.project(nullptr), std::logic_error);

    HolmvarenMesh empty;
    CadToMeshProjection(drawing, &empty).project(nullptr);
    EXPECT_EQ(drawing.points[0].location.z(), -1.0f);

    const HolmvarenMesh::Ptr mesh = terrainWithBridge();
    Approximator::Run run;
    run.control().stop();
    CadToMeshProjection stopped(drawing, mesh.get());
    EXPECT_THROW(stopped.project(&run.root()), std::runtime_error);
    EXPECT_EQ(drawing.points[0].location.z(), -1.0f);
}

TEST(CadToMeshProjection, MethodIsARegisteredMetaType)
{
    Drawing drawing;
    CadToMeshProjection projection(drawing, nullptr);
    EXPECT_NE(QMetaType::type("CadToMeshProjection::ProjectionMethod"), int(QMetaType::UnknownType));
    EXPECT_EQ(int(CadToMeshProjection::Lowest), 0);
    EXPECT_EQ(int(CadToMeshProjection::Highest), 1);
}

} // namespace
