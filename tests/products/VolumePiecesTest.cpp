#include "products/terrain/TriangleQuadTree.h"
#include "products/terrain/VolumePieces.h"

#include "core/Approximator.h"
#include "model/HolmvarenMesh.h"
#include "model/cad/CadGeometricTests.h"

#include <algorithm>
#include <cmath>

#include <QPainterPath>

#include <gtest/gtest.h>

namespace {

using Geometry::Common::Triangle2D;

double polygonArea(const QPolygonF &p)
{
    double twice = 0.0;
    for (int k = 0; k + 1 < p.size(); ++k)
        twice += p[k].x() * p[k + 1].y() - p[k + 1].x() * p[k].y();
    return twice / 2.0;
}

Triangle2D reversed(const Triangle2D &t)
{
    return Triangle2D{t.a, t.c, t.b};
}

TEST(VolumePiecesTest, ClippingGivesTheOverlapOfTwoPieces)
{
    const Triangle2D unit{{0, 0}, {1, 0}, {0, 1}};
    struct Case
    {
        const char *name;
        Triangle2D before;
        Triangle2D after;
        double area; // signed, of the clipped polygon; 0 = no polygon
    };
    const Case cases[] = {
        {"identical", unit, unit, 0.5},
        {"shared edge only", unit, Triangle2D{{1, 0}, {1, 1}, {0, 1}}, 0.0},
        {"shared corner only", unit, Triangle2D{{1, 0}, {2, 0}, {2, 1}}, 0.0},
        {"apart", unit, Triangle2D{{5, 5}, {6, 5}, {5, 6}}, 0.0},
        {"half covered", unit, Triangle2D{{0, 0}, {1, 0}, {0.5, 0.5}}, 0.25},
        {"after inside before", Triangle2D{{-1, -1}, {3, -1}, {-1, 3}}, unit, 0.5},
        {"clockwise before", reversed(unit), unit, 0.5},
    };
    for (const Case &c : cases) {
        const QPolygonF p = volumes::clipPiece(c.before, c.after);
        if (c.area == 0.0) {
            EXPECT_TRUE(p.isEmpty()) << c.name;
            continue;
        }
        ASSERT_FALSE(p.isEmpty()) << c.name;
        EXPECT_EQ(p.first(), p.last()) << c.name;
        EXPECT_NEAR(std::abs(polygonArea(p)), c.area, 1e-12) << c.name;
    }
    // Identical pieces give the piece itself.
    const QPolygonF same = volumes::clipPiece(unit, unit);
    EXPECT_EQ(same, QPolygonF({unit.a, unit.b, unit.c, unit.a}));
}

TEST(VolumePiecesTest, ClockwiseAfterPieceClipsLikeItsTwinReversed)
{
    const Triangle2D before{{0, 0}, {2, 0}, {0, 2}};
    const Triangle2D after{{0.5, -1}, {3, 0.5}, {0.5, 1}};
    const QPolygonF ccw = volumes::clipPiece(before, after);
    const QPolygonF cw = volumes::clipPiece(before, reversed(after));
    ASSERT_GT(ccw.size(), 3);
    // The same ring, turned the other way.
    ASSERT_EQ(cw.size(), ccw.size());
    EXPECT_GT(polygonArea(ccw), 0.9);
    EXPECT_NEAR(polygonArea(ccw), -polygonArea(cw), 1e-12);
    for (const QPointF &p : ccw)
        EXPECT_TRUE(std::any_of(cw.begin(), cw.end(), [&](const QPointF &q) { return q == p; })) << p.x();
}

TEST(VolumePiecesTest, PrismVolumeAndAreas)
{
    volumes::Triangle3D t;
    const float corners[3][3] = {{0, 0, 1}, {2, 0, 2}, {0, 2, 3}};
    for (int k = 0; k < 3; ++k) {
        t.corners[k].x = corners[k][0];
        t.corners[k].y = corners[k][1];
        t.corners[k].z = corners[k][2];
    }
    EXPECT_DOUBLE_EQ(volumes::prismVolume(t), 2.0 * 2.0);   // plan area 2, mean height 2
    EXPECT_DOUBLE_EQ(volumes::area(t, false), 2.0);
    EXPECT_DOUBLE_EQ(volumes::area(t, true), 0.5 * std::sqrt(4.0 * 4.0 + 2.0 * 2.0 + 4.0 * 4.0) * 1.0);
    std::swap(t.corners[1], t.corners[2]);
    EXPECT_DOUBLE_EQ(volumes::prismVolume(t), -4.0);
    EXPECT_DOUBLE_EQ(volumes::area(t, false), 2.0);
}

TEST(VolumePiecesTest, DifferenceIsAfterMinusBeforeWithTheAfterColours)
{
    volumes::Triangle3D before, after;
    const float plan[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int k = 0; k < 3; ++k) {
        before.corners[k].x = after.corners[2 - k].x = plan[k][0];
        before.corners[k].y = after.corners[2 - k].y = plan[k][1];
        before.corners[k].z = float(k);
        after.corners[2 - k].z = float(10 + k);
        after.corners[2 - k].red = std::uint8_t(100 + k);
    }
    HolmvarenMesh mesh;
    volumes::appendDifferenceToMesh(before, after, mesh);
    volumes::appendDifferenceToMesh(before, after, mesh);
    ASSERT_EQ(mesh.points()->size(), 6u);
    ASSERT_EQ(mesh.triangles().size(), 2u);
    EXPECT_EQ(mesh.triangles()[1], (HolmvarenMesh::Triangle{3, 4, 5}));
    for (int k = 0; k < 3; ++k) {
        const PointXYZRGBL &p = mesh.point(std::size_t(k));
        EXPECT_EQ(p.x, plan[k][0]);
        EXPECT_EQ(p.z, 10.0f);
        EXPECT_EQ(p.red, 100 + k);
    }
}

Triangle2D smallTriangle(double x, double y, double size = 0.01)
{
    return Triangle2D{{x, y}, {x + size, y}, {x, y + size}};
}

TEST(TriangleQuadTreeTest, QueriesMatchABruteForceSearchAcrossSplits)
{
    TriangleQuadTree tree(QRectF(0, 0, 100, 100));
    std::vector<Triangle2D> stored;
    // 99 in one leaf, then more everywhere: leaves split and re-split.
    for (int i = 0; i < 400; ++i) {
        const double x = (i * 37) % 97 + 0.3 * (i % 3);
        const double y = (i * 53) % 89 + 0.2 * (i % 5);
        stored.push_back(smallTriangle(x, y, 1.0 + (i % 7)));
        tree.insert(stored.back(), i);
    }
    const Triangle2D queries[] = {smallTriangle(49, 49, 3), smallTriangle(0, 0, 100), smallTriangle(10, 70, 20),
                                  smallTriangle(200, 200, 5)};
    for (const Triangle2D &q : queries) {
        QSet<int> expected;
        for (int i = 0; i < int(stored.size()); ++i)
            // Boxes that only touch are no overlap.
            if (TriangleQuadTree::boundingRect(q).intersects(TriangleQuadTree::boundingRect(stored[std::size_t(i)])) &&
                CadUtils::trianglesOverlap2D(q, stored[std::size_t(i)]))
                expected.insert(i);
        EXPECT_EQ(tree.overlapping(q), expected) << q.a.x() << "," << q.a.y();
    }
}

TEST(TriangleQuadTreeTest, StackedTrianglesStopAtTheDepthLimit)
{
    TriangleQuadTree tree(QRectF(0, 0, 10, 10));
    for (int i = 0; i < 200; ++i)
        tree.insert(smallTriangle(2, 2, 1), i);
    EXPECT_EQ(tree.overlapping(smallTriangle(2.1, 2.1, 0.1)).size(), 200);
    EXPECT_TRUE(tree.overlapping(smallTriangle(20, 20)).isEmpty());
}

TEST(TriangleQuadTreeTest, SelectionOutlineIsOneQuadrilateralInWorldCoordinates)
{
    HolmvarenMesh mesh;
    mesh.setOrigin(Origin{1000.0, 2000.0, 0.0});
    const float corners[5][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {5, 5}};
    for (const auto &c : corners) {
        PointXYZRGBL p;
        p.x = c[0];
        p.y = c[1];
        mesh.addPoint(p, false);
    }
    mesh.resetHistory();
    for (std::size_t i : {0u, 1u, 2u, 3u})
        mesh.setPointSelected(i, true);
    // A triangle with no selected corner stays out.
    mesh.triangles() = {{0, 1, 2}, {1, 3, 2}, {4, 4, 4}};

    Approximator::Run run;
    const QPolygonF outline = selectionOutline(mesh, run.root());
    ASSERT_EQ(outline.size(), 5);
    EXPECT_EQ(outline.first(), outline.last());
    for (const QPointF &expected : {QPointF(1000, 2000), QPointF(1001, 2000), QPointF(1001, 2001), QPointF(1000, 2001)})
        EXPECT_TRUE(outline.contains(expected)) << expected.x() << "," << expected.y();

    for (std::size_t i = 0; i < 5; ++i)
        mesh.setPointSelected(i, false);
    Approximator::Run again;
    EXPECT_TRUE(selectionOutline(mesh, again.root()).isEmpty());
}

} // namespace
