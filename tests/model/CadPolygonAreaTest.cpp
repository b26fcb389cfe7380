#include "model/cad/CadPolygonArea.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

QVector<HolmvarenGeometryData::Vertex> vertices(const std::vector<QVector3D> &points)
{
    QVector<HolmvarenGeometryData::Vertex> result;
    for (const QVector3D &p : points)
        result.append(HolmvarenGeometryData::Vertex(p));
    return result;
}

} // namespace

TEST(CadPolygonArea, AreasOfPolylines)
{
    const double c = std::cos(M_PI / 3), s = std::sin(M_PI / 3);
    struct Case
    {
        const char *name;
        std::vector<QVector3D> points;
        std::optional<double> area3D;
        std::optional<double> area2D;
    };
    const std::vector<Case> cases = {
        {"unit square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 1.0, 1.0},
        {"unit square closed", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, 1.0, 1.0},
        {"clockwise square", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, 1.0, 1.0},
        {"tilted 60 degrees about x",
         {{0, 0, 0}, {1, 0, 0}, {1, float(c), float(s)}, {0, float(c), float(s)}},
         1.0,
         0.5},
        {"L-hexagon", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, 3.0, 3.0},
        {"two vertices", {{0, 0, 0}, {1, 0, 0}}, std::nullopt, std::nullopt},
        {"bow-tie", {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}, std::nullopt, std::nullopt},
        // Rings that run back over themselves: as plain sections the clipper covers only part
        // of them (14.5 of 23.5; nothing of the second), but tracing the polyline's edges
        // splits them where they fold, so their whole area comes back.
        {"bottom running back", {{5, 2, 0}, {6, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 0}, {0, 3, 0}, {5, 6, 0}}, 23.5, 23.5},
        {"side running back", {{0, 1, 0}, {0, 4, 0}, {5, 6, 0}, {2, 3, 0}, {4, 5, 0}}, 7.5, 7.5},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const auto area3D = CadUtils::polygonArea3D(vertices(test.points));
        const auto area2D = CadUtils::polygonArea2D(vertices(test.points));
        ASSERT_EQ(area3D.has_value(), test.area3D.has_value());
        ASSERT_EQ(area2D.has_value(), test.area2D.has_value());
        if (test.area3D) {
            EXPECT_NEAR(*area3D, *test.area3D, 1e-6);
        }
        if (test.area2D) {
            EXPECT_NEAR(*area2D, *test.area2D, 1e-6);
        }
    }
}

TEST(CadPolygonArea, PlanPolygons)
{
    const QPolygonF lShape(QVector<QPointF>{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    ASSERT_TRUE(CadUtils::planPolygonArea(lShape));
    EXPECT_DOUBLE_EQ(*CadUtils::planPolygonArea(lShape), 3.0);
    QPolygonF closed = lShape;
    closed << lShape.first();
    ASSERT_TRUE(CadUtils::planPolygonArea(closed));
    EXPECT_DOUBLE_EQ(*CadUtils::planPolygonArea(closed), 3.0);
    // Survey coordinates far from the origin keep their area.
    const QPolygonF utm = lShape.translated(500000.0, 6000000.0);
    ASSERT_TRUE(CadUtils::planPolygonArea(utm));
    EXPECT_NEAR(*CadUtils::planPolygonArea(utm), 3.0, 1e-6);
    EXPECT_FALSE(CadUtils::planPolygonArea(QPolygonF(QVector<QPointF>{{0, 0}, {1, 0}})));
}

// Closed lines count on every layer the drawing has, and only on those.
TEST(CadPolygonArea, ClosedLinePolygonsOfAllLayers)
{
    HolmvarenGeometryData data;
    data.layers.clear();
    data.layers.insert(0, HolmvarenGeometryData::Layer(QStringLiteral("zero")));
    data.layers.insert(5, HolmvarenGeometryData::Layer(QStringLiteral("five")));
    data.origin = Eigen::Vector3d(500000, 6000000, 0);
    const auto addLine = [&](int layer, bool closed) {
        HolmvarenGeometryData::Line line;
        line.vertices = vertices({{0, 0, 1}, {2, 0, 1}, {2, 1, 1}, {0, 1, 1}});
        line.closed = closed;
        line.layer_id = layer;
        data.lines.append(line);
    };
    addLine(5, true);
    addLine(9, true); // no such layer
    addLine(0, false);
    addLine(0, true);

    const std::vector<QPolygonF> polygons = CadUtils::closedLinePolygonsOfAllLayers(data);
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_EQ(polygons[0], polygons[1]);
    EXPECT_EQ(polygons[0], QPolygonF({{500000, 6000000}, {500002, 6000000}, {500002, 6000001}, {500000, 6000001}}));
    data.layers.clear();
    EXPECT_TRUE(CadUtils::closedLinePolygonsOfAllLayers(data).empty());
}
