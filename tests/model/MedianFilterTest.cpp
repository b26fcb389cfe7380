#include "model/MedianFilter.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr double M = -std::numeric_limits<double>::infinity();

TEST(MedianFilterTest, KnownAnswers)
{
    struct Case
    {
        const char *name;
        Eigen::ArrayXXd grid;
        std::uint32_t radius;
        Eigen::ArrayXXd expected;
    };
    const Case cases[] = {
        {"spike", (Eigen::ArrayXXd(3, 3) << 10, 10, 10, 10, 100, 10, 10, 10, 10).finished(), 1,
         Eigen::ArrayXXd::Constant(3, 3, 10)},
        {"even count takes the upper middle", (Eigen::ArrayXXd(3, 3) << 1, M, 2, M, 4, M, 3, M, M).finished(), 1,
         (Eigen::ArrayXXd(3, 3) << 1, M, 2, M, 3, M, 3, M, M).finished()},
        {"holes stay", (Eigen::ArrayXXd(3, 3) << 1, 2, 3, 4, M, 6, 7, 8, 9).finished(), 1,
         (Eigen::ArrayXXd(3, 3) << 1, 2, 3, 4, M, 6, 7, 8, 9).finished()},
        {"radius 0", (Eigen::ArrayXXd(3, 3) << 10, 10, 10, 10, 100, 10, 10, 10, 10).finished(), 0,
         (Eigen::ArrayXXd(3, 3) << 10, 10, 10, 10, 100, 10, 10, 10, 10).finished()},
        {"window larger than grid", (Eigen::ArrayXXd(2, 3) << 1, 9, 1, 9, 1, 9).finished(), 1,
         (Eigen::ArrayXXd(2, 3) << 1, 9, 1, 9, 1, 9).finished()},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Eigen::ArrayXXd grid = test.grid;
        medianFilter(grid, test.radius, M);
        EXPECT_TRUE((grid == test.expected).all()) << grid;
    }
}

TEST(MedianFilterTest, ReadsTheUnfilteredGridAndKeepsTheBorder)
{
    // (1, 2) has four zeros in its window; had (1, 1) been written first it would see five.
    Eigen::ArrayXXd grid(3, 4);
    grid << 0, 0, 0, 9, 0, 9, 9, 9, 0, 0, 0, 9;
    const Eigen::ArrayXXd before = grid;
    medianFilter(grid, 1, M);
    EXPECT_EQ(grid(1, 1), 0.0);
    EXPECT_EQ(grid(1, 2), 9.0);
    EXPECT_TRUE((grid.row(0) == before.row(0)).all());
    EXPECT_TRUE((grid.col(3) == before.col(3)).all());
}

} // namespace
