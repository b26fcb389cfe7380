#include "model/TrianglePlanes.h"

#include "tests/common/TestHelpers.h"

#include <cmath>
#include <vector>

#include <QPainterPath>
#include <QPolygonF>

#include <gtest/gtest.h>

namespace {

using Geometry::Common::Triangle2D;
using TrianglePieces::Triangle3D;

PointXYZRGBL corner(float x, float y, float z, std::uint8_t red = 0, std::uint8_t green = 0, std::uint8_t blue = 0)
{
    PointXYZRGBL p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.red = red;
    p.green = green;
    p.blue = blue;
    p.normalX = 0.5f;
    return p;
}

// A sloped, coloured source triangle: z = 2 + 0.5 x - 0.25 y.
const Triangle3D kSource{{corner(0, 0, 2, 0, 255, 10), corner(10, 0, 7, 255, 0, 10), corner(0, 10, -0.5f, 0, 0, 250)}};

QPainterPath region(const std::vector<QPolygonF> &polygons)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const QPolygonF &p : polygons) {
        path.addPolygon(p);
        path.closeSubpath();
    }
    return path;
}

double planArea(const Triangle3D &t)
{
    const auto &c = t.corners;
    return std::abs((double(c[1].x) - c[0].x) * (double(c[2].y) - c[0].y)
                    - (double(c[1].y) - c[0].y) * (double(c[2].x) - c[0].x))
           / 2;
}

void expectOnSourcePlane(const std::vector<Triangle3D> &pieces)
{
    for (const Triangle3D &piece : pieces) {
        for (const PointXYZRGBL &p : piece.corners) {
            EXPECT_NEAR(p.z, 2.0 + 0.5 * p.x - 0.25 * p.y, 1e-5);
            EXPECT_EQ(p.alpha, 255);
            EXPECT_EQ(p.label, 0u);
            EXPECT_EQ(p.normalX, 0.f);
        }
    }
}

TEST(TrianglePlanes, EvaluatesCornerHeightsAndClampedColours)
{
    const TrianglePlanes planes = trianglePlanes(kSource.corners[0], kSource.corners[1], kSource.corners[2]);
    Triangle3D out;
    ASSERT_TRUE(evaluate(planes, Triangle2D{{0, 0}, {10, 0}, {0, 10}}, out));
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(out.corners[k].z, kSource.corners[k].z, 1e-6);
        EXPECT_NEAR(out.corners[k].red, kSource.corners[k].red, 1);
        EXPECT_NEAR(out.corners[k].blue, kSource.corners[k].blue, 1);
    }

    struct ColourCase
    {
        double value;
        std::uint8_t expected;
    };
    for (const ColourCase c : {ColourCase{1.0, 255}, {0.5, 127}, {-0.1, 0}, {1.5, 255}, {std::nan(""), 0}}) {
        TrianglePlanes flat;
        flat.planes[TrianglePlanes::Height] = {0, 0, 1, 0};
        flat.planes[TrianglePlanes::Red] = {0, 0, 1, -c.value};
        flat.planes[TrianglePlanes::Green] = {0, 0, 1, 0};
        flat.planes[TrianglePlanes::Blue] = {0, 0, 1, 0};
        PointXYZRGBL p;
        ASSERT_TRUE(evaluate(flat, 3.0, 4.0, p));
        EXPECT_EQ(p.red, c.expected) << c.value;
    }
}

TEST(TrianglePlanes, VerticalTriangleFailsAndZeroesTheCorners)
{
    const TrianglePlanes planes = trianglePlanes(corner(0, 0, 0), corner(10, 0, 0), corner(0, 0, 5));
    Triangle3D out;
    EXPECT_FALSE(evaluate(planes, Triangle2D{{1, 0}, {2, 0}, {3, 0}}, out));
    for (const PointXYZRGBL &p : out.corners)
        EXPECT_TRUE(p.x == 0.f && p.y == 0.f && p.z == 0.f);
}

TEST(ClipTriangleToRegion, InsideGivesTheTriangleAndOutsideNothing)
{
    const QPolygonF big(QVector<QPointF>{{-5, -5}, {20, -5}, {20, 20}, {-5, 20}});
    const std::vector<Triangle3D> inside = clipTriangleToRegion(kSource, region({big}));
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_NEAR(planArea(inside[0]), 50.0, 1e-9);
    expectOnSourcePlane(inside);
    for (const PointXYZRGBL &p : inside[0].corners) {
        const bool isCorner = std::any_of(kSource.corners.begin(), kSource.corners.end(),
                                          [&](const PointXYZRGBL &c) { return c.x == p.x && c.y == p.y; });
        EXPECT_TRUE(isCorner) << p.x << " " << p.y;
    }

    const QPolygonF far(QVector<QPointF>{{50, 50}, {60, 50}, {60, 60}});
    EXPECT_TRUE(clipTriangleToRegion(kSource, region({far})).empty());
}

// Crossed by an L-shaped region and by a ring with a hole: the pieces cover
// exactly shapely's intersection and lie on the source plane.
TEST(ClipTriangleToRegion, CrossedPiecesMatchShapely)
{
    const QString python = korvenda::test::pythonWithModules({"shapely"});
    if (python.isEmpty())
        GTEST_SKIP() << "python3-shapely is not installed";
    const QPolygonF lShape(QVector<QPointF>{{2, -1}, {12, -1}, {12, 2}, {5, 2}, {5, 12}, {2, 12}});
    const QPolygonF outer(QVector<QPointF>{{-1, -1}, {8, -1}, {8, 8}, {-1, 8}});
    const QPolygonF hole(QVector<QPointF>{{1, 1}, {3, 1}, {3, 3}, {1, 3}});
    const struct
    {
        std::vector<QPolygonF> polygons;
        const char *shapely;
    } cases[] = {
        {{lShape}, "Polygon([(2,-1),(12,-1),(12,2),(5,2),(5,12),(2,12)])"},
        {{outer, hole}, "Polygon([(-1,-1),(8,-1),(8,8),(-1,8)], [[(1,1),(3,1),(3,3),(1,3)]])"},
    };
    for (const auto &c : cases) {
        const std::vector<Triangle3D> pieces = clipTriangleToRegion(kSource, region(c.polygons));
        ASSERT_FALSE(pieces.empty()) << c.shapely;
        double area = 0.0;
        for (const Triangle3D &piece : pieces)
            area += planArea(piece);
        expectOnSourcePlane(pieces);
        const QString script = QString("from shapely.geometry import Polygon\n"
                                       "print(repr(Polygon([(0,0),(10,0),(0,10)]).intersection(%1).area))\n")
                                   .arg(c.shapely);
        QByteArray out, err;
        ASSERT_EQ(korvenda::test::runTool(python, {"-c", script}, &out, &err), 0) << err.toStdString();
        const double expected = out.trimmed().toDouble();
        EXPECT_NEAR(area, expected, 1e-9 * expected) << c.shapely;
    }
}

TEST(TriangulatePolygon, RejectsOpenAndSmallPolygonsAndKeepsInsideTriangles)
{
    std::vector<Triangle2D> out;
    triangulatePolygon(QPolygonF(QVector<QPointF>{{0, 0}, {1, 0}, {0, 1}}), out);
    triangulatePolygon(QPolygonF(QVector<QPointF>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}), out);
    EXPECT_TRUE(out.empty());
    triangulatePolygon(QPolygonF(QVector<QPointF>{{0, 0}, {1, 0}, {0, 1}, {0, 0}}), out);
    ASSERT_EQ(out.size(), 1u);
    out.clear();
    // The notched pentagon: the triangle in the notch is dropped.
    triangulatePolygon(QPolygonF(QVector<QPointF>{{0, 0}, {4, 0}, {4, 3}, {2, 1}, {0, 3}, {0, 0}}), out);
    double area = 0.0;
    for (const Triangle2D &t : out)
        area += ((t.b.x() - t.a.x()) * (t.c.y() - t.a.y()) - (t.b.y() - t.a.y()) * (t.c.x() - t.a.x())) / 2;
    EXPECT_EQ(out.size(), 3u);
    EXPECT_NEAR(area, 4 * 3 - 4 * 2 / 2.0, 1e-12);
}

} // namespace
