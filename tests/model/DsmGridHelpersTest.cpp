#include "model/DsmGridHelpers.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

using Triangles = std::vector<HolmvarenMesh::Triangle>;
constexpr double Missing = -std::numeric_limits<double>::infinity();

Triangles triangulate(const Eigen::ArrayXXd &grid)
{
    Eigen::ArrayXXi table;
    makeIdentityIndexTable(table, grid);
    Triangles triangles{{9, 9, 9}};
    triangulateGrid(grid, triangles, table);
    return triangles;
}

TEST(DsmGridHelpersTest, IdentityTable)
{
    Eigen::ArrayXXi table;
    makeIdentityIndexTable(table, Eigen::ArrayXXd::Zero(2, 3));
    EXPECT_EQ(table(1, 2), 5);
    EXPECT_EQ(table(1, 0), 3);
}

TEST(DsmGridHelpersTest, TriangulationTable)
{
    struct Case
    {
        double a, b, c, d;
        Triangles expected;
    };
    const Case cases[] = {
        {0, 0, 0, 5, {{0, 1, 2}, {2, 1, 3}}},     // B-C differs less
        {0, 3, 3, 0, {{0, 1, 2}, {2, 1, 3}}},     // tie
        {0, 5, 0, 0, {{0, 1, 3}, {0, 3, 2}}},     // A-D differs less
        {0, 0, 0, Missing, {{0, 1, 2}}},          // without D
        {0, 0, Missing, 0, {{0, 1, 3}}},          // without C
        {0, Missing, 0, 0, {{0, 3, 2}}},          // without B
        {Missing, 0, 0, 0, {{2, 1, 3}}},          // without A
        {Missing, 0, 0, Missing, {}},             // two missing
    };
    for (const Case &c : cases) {
        Eigen::ArrayXXd grid(2, 2);
        grid << c.a, c.b, c.c, c.d;
        EXPECT_EQ(triangulate(grid), c.expected) << c.a << " " << c.b << " " << c.c << " " << c.d;
    }
    EXPECT_TRUE(triangulate(Eigen::ArrayXXd::Zero(1, 5)).empty());
    EXPECT_EQ(triangulate(Eigen::ArrayXXd::Zero(3, 3)).size(), 8u);
}

TEST(DsmGridHelpersTest, RemoveUnreferencedVerticesKeepsFirstUseOrder)
{
    std::vector<PointXYZRGBL> vertices(5);
    for (int i = 0; i < 5; ++i)
        vertices[std::size_t(i)].x = float(i);
    const Triangles triangles{{2, 0, 3}, {3, 0, 4}};
    std::vector<PointXYZRGBL> outVertices{PointXYZRGBL()};
    Triangles outTriangles;
    removeUnreferencedVertices(vertices, triangles, outVertices, outTriangles);
    ASSERT_EQ(outVertices.size(), 4u);
    EXPECT_EQ(outVertices[0].x, 2.0f);
    EXPECT_EQ(outVertices[1].x, 0.0f);
    EXPECT_EQ(outVertices[3].x, 4.0f);
    EXPECT_EQ(outTriangles, (Triangles{{0, 1, 2}, {2, 1, 3}}));

    removeUnreferencedVertices(vertices, {}, outVertices, outTriangles);
    EXPECT_TRUE(outVertices.empty());
    EXPECT_TRUE(outTriangles.empty());
    EXPECT_THROW(removeUnreferencedVertices(vertices, {{0, 1, 7}}, outVertices, outTriangles), std::out_of_range);
}

TEST(DsmGridHelpersTest, HeightRange)
{
    const double start[2] = {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
    double low = start[0];
    double high = start[1];
    extendHeightRange({}, Origin{}, low, high);
    extendHeightRange({}, Origin{0, 0, 7}, low, high);
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(high, 0.0);

    std::vector<PointXYZRGBL> points(3);
    for (PointXYZRGBL &p : points)
        p.z = 5.0f;
    low = start[0];
    high = start[1];
    extendHeightRange(points, Origin{1, 2, 100}, low, high);
    EXPECT_EQ(low, 105.0);
    EXPECT_EQ(high, 105.0);
    points[1].z = -1.5f;
    extendHeightRange(points, Origin{0, 0, 10}, low, high);
    EXPECT_EQ(low, 8.5);
    EXPECT_EQ(high, 105.0);
}

} // namespace
