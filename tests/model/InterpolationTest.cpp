#include "model/Interpolation.h"

#include <QString>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>

#include <gtest/gtest.h>

namespace {

constexpr double Missing = -std::numeric_limits<double>::infinity();

// Interpolates the cells of row-major values marked by 'm' in pattern.
template <typename T>
Eigen::Array<T, Eigen::Dynamic, Eigen::Dynamic> run(Eigen::Array<T, Eigen::Dynamic, Eigen::Dynamic> grid,
                                                    const char *pattern)
{
    Interpolation::Mask mask(grid.rows(), grid.cols());
    for (Eigen::Index r = 0; r < grid.rows(); ++r)
        for (Eigen::Index c = 0; c < grid.cols(); ++c)
            mask(r, c) = pattern[r * grid.cols() + c] == 'm';
    Interpolation::interpolate<T>(grid, mask, Missing);
    return grid;
}

TEST(InterpolationTest, KnownAnswers)
{
    struct Case
    {
        const char *name;
        Eigen::ArrayXXd grid;
        const char *mask;
        Eigen::ArrayXXd expected;
    };
    const double M = Missing;
    const Case cases[] = {
        {"four neighbours", (Eigen::ArrayXXd(3, 3) << 0, 10, 0, 12, 99, 14, 0, 16, 0).finished(), "....m....",
         (Eigen::ArrayXXd(3, 3) << 0, 10, 0, 12, 13, 14, 0, 16, 0).finished()},
        {"one row", (Eigen::ArrayXXd(1, 4) << 10, 5, 5, 40).finished(), ".mm.",
         (Eigen::ArrayXXd(1, 4) << 10, 20, 30, 40).finished()},
        {"from zero", (Eigen::ArrayXXd(1, 4) << 0, M, M, 30).finished(), ".mm.",
         (Eigen::ArrayXXd(1, 4) << 0, 10, 20, 30).finished()},
        {"unusable neighbours ignored", (Eigen::ArrayXXd(1, 4) << std::nan(""), M, 7, Missing).finished(), ".m..",
         (Eigen::ArrayXXd(1, 4) << std::nan(""), 7, 7, Missing).finished()},
        {"empty mask", (Eigen::ArrayXXd(1, 2) << 1, 2).finished(), "..", (Eigen::ArrayXXd(1, 2) << 1, 2).finished()},
        {"isolated hole keeps no data", (Eigen::ArrayXXd(1, 3) << M, 5, M).finished(), ".m.",
         (Eigen::ArrayXXd(1, 3) << M, M, M).finished()},
        {"whole window masked", (Eigen::ArrayXXd(2, 2) << 1, 2, 3, 4).finished(), "mmmm",
         Eigen::ArrayXXd::Constant(2, 2, M)},
        {"walled part keeps no data, the rest is filled", (Eigen::ArrayXXd(1, 5) << 4, 0, M, 0, 0).finished(),
         ".m.mm", (Eigen::ArrayXXd(1, 5) << 4, 4, M, M, M).finished()},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const Eigen::ArrayXXd result = run<double>(test.grid, test.mask);
        for (Eigen::Index i = 0; i < result.size(); ++i) {
            if (std::isnan(test.expected(i)))
                EXPECT_TRUE(std::isnan(result(i)));
            else if (std::isinf(test.expected(i)))
                EXPECT_EQ(result(i), test.expected(i)) << i;
            else
                EXPECT_NEAR(result(i), test.expected(i), 1e-9) << i;
        }
    }
}

// The membrane as the least-squares problem is written down: A and b from
// the equations, then AᵀA x = Aᵀb by the same factorisation. Cells of
// anchorless groups are not compared (there is nothing to solve for them).
template <typename T>
Eigen::Array<T, Eigen::Dynamic, Eigen::Dynamic> productForm(const Eigen::Array<T, Eigen::Dynamic, Eigen::Dynamic> &grid,
                                                            const Interpolation::Mask &mask)
{
    const auto usable = [&](Eigen::Index r, Eigen::Index c) {
        return mask(r, c) || (double(grid(r, c)) != Missing && std::abs(grid(r, c)) <= std::numeric_limits<T>::max());
    };
    Eigen::ArrayXXi number = Eigen::ArrayXXi::Constant(grid.rows(), grid.cols(), -1);
    int n = 0;
    for (Eigen::Index r = 0; r < grid.rows(); ++r)
        for (Eigen::Index c = 0; c < grid.cols(); ++c)
            if (mask(r, c))
                number(r, c) = n++;
    std::vector<Eigen::Triplet<T, int>> entries;
    std::vector<T> rhs;
    const int dr[4] = {1, 0, -1, 0};
    const int dc[4] = {0, 1, 0, -1};
    for (Eigen::Index r = 0; r < grid.rows(); ++r) {
        for (Eigen::Index c = 0; c < grid.cols(); ++c) {
            if (!mask(r, c))
                continue;
            for (int k = 0; k < 4; ++k) {
                const Eigen::Index nr = r + dr[k];
                const Eigen::Index nc = c + dc[k];
                if (nr < 0 || nr >= grid.rows() || nc < 0 || nc >= grid.cols() || !usable(nr, nc))
                    continue;
                if (k >= 2 && mask(nr, nc))
                    continue;
                const int e = int(rhs.size());
                entries.emplace_back(e, number(r, c), T(-1));
                if (mask(nr, nc))
                    entries.emplace_back(e, number(nr, nc), T(1));
                rhs.push_back(mask(nr, nc) ? T(0) : -grid(nr, nc));
            }
        }
    }
    Eigen::SparseMatrix<T> a(Eigen::Index(rhs.size()), n);
    a.setFromTriplets(entries.begin(), entries.end());
    const Eigen::SparseMatrix<T> at = a.transpose();
    const Eigen::SparseMatrix<T> normal = at * a;
    const Eigen::Matrix<T, Eigen::Dynamic, 1> b =
        Eigen::Map<const Eigen::Matrix<T, Eigen::Dynamic, 1>>(rhs.data(), Eigen::Index(rhs.size()));
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<T>> solver(normal);
    const Eigen::Matrix<T, Eigen::Dynamic, 1> x = solver.solve(at * b);
    Eigen::Array<T, Eigen::Dynamic, Eigen::Dynamic> result = grid;
    for (Eigen::Index r = 0; r < grid.rows(); ++r)
        for (Eigen::Index c = 0; c < grid.cols(); ++c)
            if (mask(r, c))
                result(r, c) = x(number(r, c));
    return result;
}

// Every hole cell connected to at least one usable unmasked cell: holes of
// random shape among random heights with fractions, and a few unusable cells.
template <typename T>
void expectSameBitsAsProductForm(unsigned seed, Eigen::Index rows, Eigen::Index cols, double holeShare)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> height(-20.0, 80.0);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    Eigen::Array<T, Eigen::Dynamic, Eigen::Dynamic> grid(rows, cols);
    Interpolation::Mask mask(rows, cols);
    for (Eigen::Index r = 0; r < rows; ++r) {
        for (Eigen::Index c = 0; c < cols; ++c) {
            const bool border = r == 0 || c == 0 || r == rows - 1 || c == cols - 1;
            mask(r, c) = !border && share(random) < holeShare;
            grid(r, c) = T(height(random));
            if (!border && !mask(r, c) && share(random) < 0.05)
                grid(r, c) = share(random) < 0.5 ? T(Missing) : std::numeric_limits<T>::quiet_NaN();
        }
    }
    const Eigen::Array<T, Eigen::Dynamic, Eigen::Dynamic> expected = productForm<T>(grid, mask);
    Interpolation::interpolate<T>(grid, mask, Missing);
    int compared = 0;
    for (Eigen::Index i = 0; i < grid.size(); ++i) {
        if (!mask(i) || !std::isfinite(grid(i)))
            continue;
        ++compared;
        ASSERT_EQ(grid(i), expected(i)) << "cell " << i;
    }
    EXPECT_GT(compared, 0);
}

TEST(InterpolationTest, SolvesTheNormalEquationsOfTheLeastSquaresFormBitForBit)
{
    struct Case
    {
        const char *name;
        unsigned seed;
        Eigen::Index rows, cols;
        double holeShare;
    };
    const Case cases[] = {
        {"scattered small holes", 1, 30, 40, 0.3},
        {"one hole around islands", 2, 60, 50, 0.9},
        {"a long strip", 3, 3, 200, 0.8},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        expectSameBitsAsProductForm<double>(test.seed, test.rows, test.cols, test.holeShare);
        expectSameBitsAsProductForm<float>(test.seed, test.rows, test.cols, test.holeShare);
    }
}

TEST(InterpolationTest, FloatFormAgreesWithDouble)
{
    Eigen::ArrayXXd grid(4, 5);
    grid << 1, 2, 3, 4, 5, 2, 0, 0, 0, 6, 3, 0, 0, 9, 7, 4, 5, 6, 7, 8;
    const char *mask = "....."
                       ".mmm."
                       ".mm.."
                       ".....";
    const Eigen::ArrayXXd d = run<double>(grid, mask);
    const Eigen::ArrayXXf f = run<float>(grid.cast<float>(), mask);
    EXPECT_LT((d - f.cast<double>()).abs().maxCoeff(), 1e-4);
    // Each computed cell is the mean of its four neighbours.
    EXPECT_NEAR(d(1, 1), (d(0, 1) + d(2, 1) + d(1, 0) + d(1, 2)) / 4.0, 1e-9);
}

TEST(InterpolationTest, ColoursTogetherEqualColoursAlone)
{
    Eigen::ArrayXXd heights(4, 5);
    heights << 1, 2, 3, 4, 5, 2, 0, 0, 0, 6, 3, 0, 0, 9, 7, 4, 5, 6, 7, 8;
    const Interpolation::Mask mask = (heights == 0.0);
    for (const bool unusableColour : {false, true}) {
        SCOPED_TRACE(unusableColour ? "a colour without value beside the hole" : "colours like the heights");
        Eigen::ArrayXXf colours[3];
        for (int k = 0; k < 3; ++k)
            colours[k] = (heights * (k + 2) + 10).cast<float>();
        if (unusableColour)
            colours[1](0, 1) = -INFINITY;
        Eigen::ArrayXXd together = heights;
        Eigen::ArrayXXf togetherColours[3] = {colours[0], colours[1], colours[2]};
        Interpolation::interpolateWithColours(together, togetherColours[0], togetherColours[1], togetherColours[2],
                                              mask, Missing);
        Eigen::ArrayXXd alone = heights;
        Interpolation::interpolate<double>(alone, mask, Missing);
        EXPECT_LT((together - alone).abs().maxCoeff(), 1e-12);
        for (int k = 0; k < 3; ++k) {
            Eigen::ArrayXXf colour = colours[k];
            Interpolation::interpolate<float>(colour, mask, Missing);
            EXPECT_TRUE(((togetherColours[k] - colour).abs() < 1e-4f || togetherColours[k] == colour).all()) << k;
        }
    }
}

TEST(InterpolationTest, MaskOfAnotherSizeIsRefused)
{
    Eigen::ArrayXXd grid = Eigen::ArrayXXd::Constant(2, 2, 3.0);
    const Eigen::ArrayXXd before = grid;
    const Interpolation::Mask mask = Interpolation::Mask::Constant(3, 2, true);
    try {
        Interpolation::interpolate<double>(grid, mask, Missing);
        FAIL() << "no error";
    } catch (const std::invalid_argument &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Matrix sizes for interpolation do not match"));
    }
    EXPECT_TRUE((grid == before).all());
}

TEST(InterpolationTest, WorksOnAWindowOfALargerGrid)
{
    Eigen::ArrayXXd grid = Eigen::ArrayXXd::Constant(5, 5, 100.0);
    grid.block(1, 1, 3, 3) << 10, 10, 10, 10, 0, 10, 10, 10, 10;
    const Interpolation::Mask mask = (Eigen::Array<bool, 3, 3>() << 0, 0, 0, 0, 1, 0, 0, 0, 0).finished();
    Interpolation::interpolate<double>(grid.block(1, 1, 3, 3), mask, Missing);
    EXPECT_DOUBLE_EQ(grid(2, 2), 10.0);
    EXPECT_DOUBLE_EQ(grid(0, 0), 100.0);
}

TEST(InterpolationTest, MaskedFormFillsFromFiniteCellsOnly)
{
    // One hole among 1, 2, 3, 4; the corners (NaN, +-infinity) feed nothing.
    Eigen::ArrayXXd grid(3, 3);
    grid << std::nan(""), 1, Missing, 2, Missing, 3, -Missing, 4, 7;
    Interpolation::Mask mask = Interpolation::Mask::Constant(3, 3, false);
    mask(1, 1) = true;
    Interpolation::interpolateMasked(grid, mask);
    EXPECT_DOUBLE_EQ(grid(1, 1), 2.5);
    EXPECT_THROW(Interpolation::interpolateMasked(grid, Interpolation::Mask::Constant(3, 2, true)),
                 std::invalid_argument);
}

} // namespace
