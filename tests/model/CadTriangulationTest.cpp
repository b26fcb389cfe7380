#include "model/cad/CadTinCollector.h"
#include "model/cad/CadTriangulation.h"
#include "model/cad/DelaunayPointProvider.h"

#include "core/Approximator.h"
#include "core/tr_exception.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <QLineF>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using Drawing = HolmvarenGeometryData;
using Key = CadTinCollector::Key;

void addPoint(Drawing &drawing, const QVector3D &at, int layer = 0, std::optional<QRgb> colour = std::nullopt)
{
    Drawing::Point point;
    point.location = at;
    point.layer_id = layer;
    point.color = colour;
    drawing.points.append(point);
}

void addLine(Drawing &drawing, const std::vector<QVector3D> &vertices, bool closed = false, int layer = 0,
             std::optional<QRgb> colour = std::nullopt)
{
    Drawing::Line line;
    for (const QVector3D &v : vertices)
        line.vertices.append(Drawing::Vertex(v));
    line.closed = closed;
    line.layer_id = layer;
    line.color = colour;
    drawing.lines.append(line);
}

int indexAt(const CadTinCollector &collector, float x, float y)
{
    const auto &points = collector.points();
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].x == x && points[i].y == y)
            return int(i);
    return -1;
}

std::set<std::pair<Key, Key>> undirected(const std::vector<std::pair<Key, Key>> &segments)
{
    std::set<std::pair<Key, Key>> out;
    for (const auto &s : segments)
        out.insert(std::minmax(s.first, s.second));
    return out;
}

TEST(CadTinCollector, KeepsTheFirstPointAtAPlanPosition)
{
    Drawing drawing;
    addPoint(drawing, {1, 2, 5}, 0, 0xFF010203u);
    addPoint(drawing, {1, 2.000001f, 9}, 0, 0xFF040506u);
    addLine(drawing, {{1, 2, 7}, {4, 2, 7}});
    const CadTinCollector collector(drawing, {0});
    ASSERT_EQ(collector.points().size(), 2u);
    EXPECT_EQ(collector.points()[0].z, 5.0f);
    EXPECT_EQ(collector.points()[0].colour, 0xFF010203u);
    EXPECT_EQ(undirected(collector.segments()), (std::set<std::pair<Key, Key>>{{0, 1}}));
}

TEST(CadTinCollector, SplitsSegmentsAtPointsOnThem)
{
    // The point lies on the segment: before (collected first) and after (added later).
    Drawing drawing;
    addPoint(drawing, {5, 0, 1});
    addLine(drawing, {{0, 0, 0}, {10, 0, 0}});
    const CadTinCollector collector(drawing, {0});
    const Key middle = Key(indexAt(collector, 5, 0));
    EXPECT_EQ(undirected(collector.segments()),
              (std::set<std::pair<Key, Key>>{std::minmax(Key(indexAt(collector, 0, 0)), middle),
                                             std::minmax(middle, Key(indexAt(collector, 10, 0)))}));

    Drawing later;
    addLine(later, {{0, 0, 0}, {10, 0, 0}});
    CadTinCollector growing(later, {0});
    const Key added = growing.addPoint({5, 0, 1, 0xFF000000u});
    EXPECT_EQ(undirected(growing.segments()), (std::set<std::pair<Key, Key>>{{0, added}, {1, added}}));
}

TEST(CadTinCollector, CutsCrossingSegmentsAtAMeanHeightPoint)
{
    Drawing drawing;
    addLine(drawing, {{0, 0, 0}, {10, 10, 10}}, false, 0, 0xFF110000u);
    addLine(drawing, {{0, 10, 4}, {10, 0, 4}}, false, 0, 0xFF002200u);
    // Collinear with the first line and overlapping it: not intersected with it.
    const CadTinCollector collector(drawing, {0});
    const int crossing = indexAt(collector, 5, 5);
    ASSERT_GE(crossing, 0);
    EXPECT_FLOAT_EQ(collector.points()[std::size_t(crossing)].z, 0.5f * (5.0f + 4.0f));
    // Coloured like the first end of the segment being added.
    EXPECT_EQ(collector.points()[std::size_t(crossing)].colour, 0xFF002200u);
    EXPECT_EQ(collector.segments().size(), 4u);
    for (const auto &s : collector.segments())
        EXPECT_TRUE(s.first == Key(crossing) || s.second == Key(crossing));
}

TEST(CadTinCollector, UsesOnlyPointsAndLinesOfChosenLayers)
{
    Drawing drawing;
    drawing.layers[1] = Drawing::Layer("one");
    drawing.layers[1].color = 0xFF0000FFu;
    drawing.layers[2] = Drawing::Layer("two");
    addPoint(drawing, {0, 0, 0}, 1);
    addPoint(drawing, {1, 0, 0}, 2);
    addLine(drawing, {{0, 1, 0}, {1, 1, 0}, {1, 2, 0}}, true, 1);
    addLine(drawing, {{5, 5, 0}}, false, 1);
    addLine(drawing, {{7, 7, 0}, {8, 8, 0}}, false, 2);
    Drawing::Circle circle;
    circle.layer_id = 1;
    circle.radius = 3;
    drawing.circles.append(circle);
    const CadTinCollector collector(drawing, {1});
    ASSERT_EQ(collector.points().size(), 4u);
    for (const auto &p : collector.points())
        EXPECT_EQ(p.colour, 0xFF0000FFu);
    EXPECT_EQ(collector.segments().size(), 3u);

    const CadTinCollector other(drawing, {2});
    EXPECT_EQ(other.points()[0].colour, 0xFF000000u);
}

TEST(CadTinCollector, LeavesOutPositionsWithoutAPlanPosition)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Drawing drawing;
    addPoint(drawing, {nan, 1, 1});
    addPoint(drawing, {std::numeric_limits<float>::infinity(), 1, 1});
    addLine(drawing, {{0, 0, 0}, {1, nan, 0}, {2, 0, 0}, {3, 0, 0}});
    const CadTinCollector collector(drawing, {0});
    ASSERT_EQ(collector.points().size(), 2u);
    EXPECT_EQ(collector.segments().size(), 1u);
}

TEST(DelaunayPointProvider, RangeChecksAndOpaqueColours)
{
    Drawing drawing;
    addLine(drawing, {{0, 0, 1}, {2, 0, 2}}, false, 0, 0x00102030u);
    const DelaunayPointProvider provider(drawing, {0});
    ASSERT_EQ(provider.pointCount(), 2u);
    EXPECT_EQ(provider.point(1)[0], 0.0f);
    EXPECT_EQ(provider.points()[0].alpha, 255);
    EXPECT_EQ(provider.points()[0].red, 0x10);
    EXPECT_THROW(provider.point(2), std::out_of_range);
    EXPECT_THROW(provider.edge(1), std::out_of_range);
}

// A ridge roof over the square (0,0)-(10,10): height 10 along the diagonal y = x, 0 at the far corners.
float ridge(float x, float y)
{
    return 10.0f - std::abs(x - y);
}

void fillRidge(Drawing &drawing)
{
    drawing.origin = Eigen::Vector3d(1000, 2000, 300);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(0.5f, 9.5f);
    for (int i = 0; i < 60; ++i) {
        const float x = coordinate(random);
        const float y = coordinate(random);
        addPoint(drawing, {x, y, ridge(x, y)});
    }
    addLine(drawing, {{0, 0, 10}, {10, 0, 0}, {10, 10, 10}, {0, 10, 0}}, true);
    addLine(drawing, {{0, 0, 10}, {10, 10, 10}});
}

bool crossesProperly(const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d)
{
    const auto side = [](const QPointF &p, const QPointF &q, const QPointF &r) {
        return (q.x() - p.x()) * (r.y() - p.y()) - (q.y() - p.y()) * (r.x() - p.x());
    };
    return side(a, b, c) * side(a, b, d) < -1e-9 && side(c, d, a) * side(c, d, b) < -1e-9;
}

TEST(TriangulateMeshFromCad, KeepsTheBreaklineAndEveryCadVertex)
{
    Drawing drawing;
    fillRidge(drawing);
    CadTriangulationParameters parameters;
    parameters.setDrawing(&drawing);
    parameters.setLayers({0});
    const HolmvarenMesh::Ptr mesh = triangulateMeshFromCad(parameters, nullptr);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->origin(), (Origin{1000, 2000, 300}));
    EXPECT_TRUE(QRegularExpression("^TriangulatedMesh_\\d{4}_\\d\\d_\\d\\d-\\d\\d_\\d\\d_\\d\\d$")
                    .match(mesh->name)
                    .hasMatch());

    const std::vector<PointXYZRGBL> &vertices = *mesh->points();
    ASSERT_EQ(vertices.size(), 64u);
    for (const Drawing::Point &p : drawing.points) {
        const bool present = std::any_of(vertices.begin(), vertices.end(), [&](const PointXYZRGBL &v) {
            return v.x == p.location.x() && v.y == p.location.y() && v.z == p.location.z();
        });
        EXPECT_TRUE(present) << p.location.x() << " " << p.location.y();
    }

    // The square's area is covered, no triangle crosses the diagonal, and each lies in one roof plane.
    double area = 0.0;
    for (const HolmvarenMesh::Triangle &t : mesh->triangles()) {
        const PointXYZRGBL &a = vertices[t[0]];
        const PointXYZRGBL &b = vertices[t[1]];
        const PointXYZRGBL &c = vertices[t[2]];
        area += 0.5 * ((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x));
        for (int e = 0; e < 3; ++e) {
            const PointXYZRGBL &p = vertices[t[e]];
            const PointXYZRGBL &q = vertices[t[(e + 1) % 3]];
            EXPECT_FALSE(crossesProperly({p.x, p.y}, {q.x, q.y}, {0, 0}, {10, 10}));
        }
        const float cx = (a.x + b.x + c.x) / 3.0f;
        const float cy = (a.y + b.y + c.y) / 3.0f;
        EXPECT_NEAR((a.z + b.z + c.z) / 3.0f, ridge(cx, cy), 1e-3f);
    }
    EXPECT_NEAR(area, 100.0, 1e-3);
}

// Drawings that cannot give a TIN: each is refused with its key and no mesh.
TEST(TriangulateMeshFromCad, RefusesDrawingsWithoutATriangle)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char *name;
        std::function<void(Drawing &)> fill;
        const char *key;
    };
    const std::vector<Case> cases = {
        {"two plan positions and a point on another layer",
         [](Drawing &d) {
             addPoint(d, {0, 0, 0});
             addPoint(d, {0, 0, 5});
             addPoint(d, {1, 0, 0});
             addPoint(d, {4, 4, 4}, 3);
         },
         "too_few_points"},
        {"a third point without a height",
         [&](Drawing &d) {
             addPoint(d, {0, 0, 0});
             addPoint(d, {1, 0, 0});
             addPoint(d, {0, 1, nan});
         },
         "too_few_points"},
        {"three points on one line",
         [](Drawing &d) {
             addPoint(d, {0, 0, 0});
             addPoint(d, {1, 1, 2});
             addPoint(d, {3, 3, 1});
         },
         "no_triangles"},
        {"a polyline along a line and points on it",
         [](Drawing &d) {
             addLine(d, {{0, 5, 0}, {10, 5, 1}, {20, 5, 2}, {30, 5, 0}});
             addPoint(d, {15, 5, 4});
             addPoint(d, {-7, 5, 3});
         },
         "no_triangles"},
        {"points on a line and one off it without a height",
         [&](Drawing &d) {
             addPoint(d, {0, 0, 0});
             addPoint(d, {2, 0, 0});
             addPoint(d, {4, 0, 0});
             addPoint(d, {2, 3, nan});
         },
         "no_triangles"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Drawing drawing;
        c.fill(drawing);
        CadTriangulationParameters parameters;
        parameters.setDrawing(&drawing);
        parameters.setLayers({0});
        HolmvarenMesh::Ptr mesh;
        try {
            mesh = triangulateMeshFromCad(parameters, nullptr);
            ADD_FAILURE() << "expected " << c.key;
        } catch (const tr_exception &e) {
            EXPECT_STREQ(e.key(), c.key);
            EXPECT_STREQ(e.context(), "DelaunayMeshCalculator");
        }
        EXPECT_FALSE(mesh);
    }
}

TEST(TriangulateMeshFromCad, LeavesOutPointsWithoutAHeight)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    Drawing drawing;
    addPoint(drawing, {0, 0, 1});
    addPoint(drawing, {4, 0, 2});
    addPoint(drawing, {2, 1, nan});
    addPoint(drawing, {0, 4, 3});
    // A segment with an end without a height is left out with both its ends.
    addLine(drawing, {{4, 4, 4}, {6, 6, nan}});
    CadTriangulationParameters parameters;
    parameters.setDrawing(&drawing);
    parameters.setLayers({0});
    const HolmvarenMesh::Ptr mesh = triangulateMeshFromCad(parameters, nullptr);
    ASSERT_TRUE(mesh);
    const std::vector<PointXYZRGBL> &vertices = *mesh->points();
    ASSERT_EQ(vertices.size(), 3u);
    for (const PointXYZRGBL &v : vertices)
        EXPECT_TRUE(std::isfinite(v.z)) << v.x << " " << v.y;
    EXPECT_EQ(mesh->triangles().size(), 1u);
}

TEST(TriangulateMeshFromCad, StopsWithoutAMesh)
{
    Drawing drawing;
    fillRidge(drawing);
    CadTriangulationParameters parameters;
    parameters.setDrawing(&drawing);
    parameters.setLayers({0});
    Approximator::Run run;
    run.control().stop();
    HolmvarenMesh::Ptr mesh;
    EXPECT_THROW(mesh = triangulateMeshFromCad(parameters, &run.root()), std::runtime_error);
    EXPECT_FALSE(mesh);
}

} // namespace
