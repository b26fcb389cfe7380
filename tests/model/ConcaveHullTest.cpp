#include "model/ConcaveHull.h"

#include <QPoint>
#include <QPolygon>

#include <random>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

namespace {

using Geometry::Hull::Point;

// The centres of the cells marked '#' (row 0 first), as the DSM feeds them.
std::vector<Point> cells(std::initializer_list<const char *> rows)
{
    std::vector<Point> points;
    int r = 0;
    for (const char *row : rows) {
        for (int c = 0; row[c] != '\0'; ++c)
            if (row[c] == '#')
                points.push_back({float(c), float(r)});
        ++r;
    }
    return points;
}

std::vector<Eigen::Vector2i> corners(const std::vector<Point> &points, const std::vector<std::size_t> &chain)
{
    std::vector<Eigen::Vector2i> polygon;
    for (std::size_t i : chain)
        polygon.emplace_back(int(points[i].x), int(points[i].y));
    return polygon;
}

TEST(ConcaveHullTest, ConvexHullOfABlockRunsThroughItsCorners)
{
    const std::vector<Point> points = cells({"###", "###", "###"});
    const std::vector<Eigen::Vector2i> hull = corners(points, Geometry::Hull::calculateConvex(points));
    // Clockwise with y up, starting at point 0; edge points left out.
    const std::vector<Eigen::Vector2i> expected{{0, 0}, {0, 2}, {2, 2}, {2, 0}};
    EXPECT_EQ(hull, expected);
}

TEST(ConcaveHullTest, DegenerateInputs)
{
    EXPECT_TRUE(Geometry::Hull::calculateConcave(std::vector<Point>{}, 0.025).empty());
    EXPECT_EQ(Geometry::Hull::calculateConcave(cells({"..#"}), 0.025), (std::vector<std::size_t>{0}));
    const std::vector<Point> row = cells({"####"});
    const std::vector<std::size_t> chain = Geometry::Hull::calculateConcave(row, 0.025);
    // Collinear points dig with angle 0, so the chain runs through every cell.
    EXPECT_EQ(corners(row, chain), (std::vector<Eigen::Vector2i>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    EXPECT_FALSE(Geometry::Hull::insidePolygon(corners(row, chain), 1, 4).any());
}

TEST(ConcaveHullTest, DigsIntoANotchAndDoesNotDependOnThreads)
{
    const std::vector<Point> points = cells({
        "##########",
        "##########",
        "##########",
        "###....###",
        "###....###",
        "###....###",
        "###....###",
        "###....###",
        "###....###",
        "###....###",
    });
    std::vector<std::size_t> single;
    {
        tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
        single = Geometry::Hull::calculateConcave(points, 0.025);
    }
    const std::vector<std::size_t> many = Geometry::Hull::calculateConcave(points, 0.025);
    EXPECT_EQ(single, many);

    const auto inside = Geometry::Hull::insidePolygon(corners(points, many), 10, 10);
    // The bottom of the notch lies outside the dug hull, the solid part inside.
    EXPECT_FALSE(inside(8, 5));
    EXPECT_TRUE(inside(1, 5));
    EXPECT_TRUE(inside(5, 1));
}

TEST(ConcaveHullTest, InsideFollowsQtsIntegerContainment)
{
    // The square of the masking example: column 10 and row 10 fall outside.
    const std::vector<Eigen::Vector2i> square{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    const auto inside = Geometry::Hull::insidePolygon(square, 12, 12);
    EXPECT_TRUE(inside(0, 0));
    EXPECT_TRUE(inside(5, 0));
    EXPECT_TRUE(inside(0, 9));
    EXPECT_FALSE(inside(10, 5));
    EXPECT_FALSE(inside(5, 10));

    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(0, 30);
    for (int round = 0; round < 40; ++round) {
        std::vector<Eigen::Vector2i> polygon;
        QPolygon reference;
        for (int k = 0; k < 3 + round % 6; ++k) {
            const int x = coordinate(random);
            polygon.emplace_back(x, coordinate(random));
            reference << QPoint(polygon.back().x(), polygon.back().y());
        }
        const auto mask = Geometry::Hull::insidePolygon(polygon, 32, 32);
        for (int r = 0; r < 32; ++r)
            for (int c = 0; c < 32; ++c)
                ASSERT_EQ(mask(r, c), reference.containsPoint(QPoint(c, r), Qt::OddEvenFill))
                    << "round " << round << " cell " << r << "," << c;
    }
}

} // namespace
