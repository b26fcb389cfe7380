#include "model/GridComponents.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::nan("");

// A grid of 0 and 1 from rows of text ('#' = 1).
Eigen::ArrayXXd grid(std::initializer_list<const char *> rows)
{
    Eigen::ArrayXXd g = Eigen::ArrayXXd::Zero(Eigen::Index(rows.size()), Eigen::Index(std::strlen(*rows.begin())));
    Eigen::Index r = 0;
    for (const char *row : rows) {
        for (Eigen::Index c = 0; c < g.cols(); ++c)
            g(r, c) = row[c] == '#' ? 1.0 : 0.0;
        ++r;
    }
    return g;
}

TEST(GridComponentsTest, KnownRegions)
{
    struct Case
    {
        const char *name;
        Eigen::ArrayXXd grid;
        bool eight;
        double value;
        std::vector<GridComponent> expected;
    };
    const Case cases[] = {
        {"no match", grid({"..", ".."}), false, 1.0, {}},
        {"NaN value matches nothing", Eigen::ArrayXXd::Constant(2, 2, NaN), false, NaN, {}},
        {"single cell", grid({"...", "..#"}), false, 1.0, {{0, 2, 1, 2, 1, 1}}},
        {"corner contact, 4", grid({"#.", ".#"}), false, 1.0, {{0, 0, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 1}}},
        {"corner contact, 8", grid({"#.", ".#"}), true, 1.0, {{0, 0, 0, 1, 1, 2}}},
        {"3 x 3, 4", grid({"#.#", ".#.", "..."}), false, 1.0,
         {{0, 0, 0, 0, 0, 1}, {1, 2, 0, 2, 0, 1}, {2, 1, 1, 1, 1, 1}}},
        {"3 x 3, 8", grid({"#.#", ".#.", "..."}), true, 1.0, {{0, 0, 0, 2, 1, 3}}},
        {"U shape", grid({"#..#", "#..#", "####"}), false, 1.0, {{0, 0, 0, 3, 2, 8}}},
        {"infinity as value", (Eigen::ArrayXXd(1, 3) << Inf, 0, Inf).finished(), false, Inf,
         {{0, 0, 0, 0, 0, 1}, {1, 2, 0, 2, 0, 1}}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Eigen::ArrayXXi labels;
        std::vector<GridComponent> components;
        labelGridComponents(test.grid, labels, components, test.eight, test.value);
        ASSERT_EQ(labels.rows(), test.grid.rows());
        ASSERT_EQ(labels.cols(), test.grid.cols());
        EXPECT_EQ(components, test.expected);
        // Label grid and list agree cell for cell.
        for (Eigen::Index r = 0; r < labels.rows(); ++r) {
            for (Eigen::Index c = 0; c < labels.cols(); ++c) {
                const bool member = test.grid(r, c) == test.value;
                EXPECT_EQ(labels(r, c) >= 0, member) << r << "," << c;
            }
        }
    }
}

TEST(GridComponentsTest, UShapeTakesTheFirstArmsLabelEverywhere)
{
    Eigen::ArrayXXi labels;
    std::vector<GridComponent> components;
    labelGridComponents(grid({"#..#", "#..#", "####"}), labels, components, false, 1.0);
    for (Eigen::Index i = 0; i < labels.size(); ++i)
        EXPECT_TRUE(labels(i) == -1 || labels(i) == 0);
}

TEST(GridComponentsTest, EmptyGridsAndAppending)
{
    for (const auto &[rows, cols] : {std::pair<int, int>{0, 4}, {3, 0}}) {
        Eigen::ArrayXXi labels;
        std::vector<GridComponent> components{{7, 1, 1, 1, 1, 1}};
        labelGridComponents(Eigen::ArrayXXd(rows, cols), labels, components, false, 1.0);
        EXPECT_EQ(labels.rows(), rows);
        EXPECT_EQ(labels.cols(), cols);
        EXPECT_EQ(components.size(), 1u);
    }
    Eigen::ArrayXXi labels;
    std::vector<GridComponent> components{{7, 1, 1, 1, 1, 1}};
    labelGridComponents(grid({"#.#"}), labels, components, false, 1.0);
    ASSERT_EQ(components.size(), 3u);
    EXPECT_EQ(components[0].label, 7);
    EXPECT_EQ(components[1].label, 0);
    EXPECT_EQ(components[2].label, 1);
}

} // namespace
