#include "model/HolDsmCalculation.h"

#include "core/Approximator.h"
#include "CloudTestSupport.h"

#include <QStringList>

#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using korvenda::test::cloudOf;
using korvenda::test::makePoint;
constexpr double Missing = -std::numeric_limits<double>::infinity();

PointXYZRGBL coloured(float x, float y, float z, std::uint8_t red)
{
    PointXYZRGBL p = makePoint(x, y, z);
    p.red = red;
    p.green = 50;
    p.blue = 60;
    return p;
}

// One point per cell of a rows x cols grid (cell size 1) at height f(r, c), minus the listed holes.
std::vector<PointXYZRGBL> gridPoints(int rows, int cols, const std::vector<std::pair<int, int>> &holes = {},
                                     double (*height)(int, int) = [](int r, int c) { return double(r + c); })
{
    std::vector<PointXYZRGBL> points;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (std::find(holes.begin(), holes.end(), std::pair{r, c}) == holes.end())
                points.push_back(coloured(float(c), float(r), float(height(r, c)), 100));
    return points;
}

struct DsmRun
{
    HolDsmCalculation::Options::Ptr options = std::make_shared<HolDsmCalculation::Options>();
    QStringList statuses;

    DsmRun(float cellSize, HolDsmCalculation::FillHoleMode mode, int smoothing)
    {
        options->cellSize = cellSize;
        options->fillHoleMode = mode;
        options->smoothing = smoothing;
    }

    HolmvarenMeshCloud::Ptr operator()(const HolmvarenPointCloud::Ptr &cloud)
    {
        options->cloud = cloud;
        HolDsmCalculation calculation(options);
        calculation.computeBounds();
        calculation.alignBoundsToGrid();
        Approximator::Run progress;
        QObject::connect(&progress.root(), &Approximator::Base::statusChanged,
                         [this](bool, const QString &text) { statuses << text; });
        return calculation.calculate(progress.root());
    }
};

QString errorOf(DsmRun &run, const HolmvarenPointCloud::Ptr &cloud)
{
    try {
        run(cloud);
    } catch (const std::runtime_error &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

TEST(HolDsmCalculationTest, GridOriginSnapsToTheCellSize)
{
    struct Case
    {
        float x;
        double expected;
    };
    for (const Case &test : {Case{0.24f, 0.0}, Case{0.26f, 0.5}, Case{-0.26f, -0.5}}) {
        auto options = std::make_shared<HolDsmCalculation::Options>();
        options->cellSize = 0.5f;
        options->cloud = cloudOf({makePoint(test.x, test.x, test.x)});
        HolDsmCalculation calculation(options);
        calculation.computeBounds();
        calculation.alignBoundsToGrid();
        EXPECT_EQ(calculation.gridOrigin.x, test.expected) << test.x;
        EXPECT_EQ(calculation.gridOrigin.z, test.expected) << test.x;
        EXPECT_NEAR(calculation.boundsMin.x(), test.x - test.expected, 1e-6);
        EXPECT_EQ(calculation.rows(), 1);
    }
}

TEST(HolDsmCalculationTest, BoundsSkipRejectedAndNonFinitePoints)
{
    PointXYZRGBL otherClass = makePoint(50, 50, 50);
    otherClass.setCode(7);
    auto options = std::make_shared<HolDsmCalculation::Options>();
    options->classes.enabled = true;
    options->classes.codes = {0};
    options->cloud = cloudOf({makePoint(1, 2, 3), makePoint(std::nanf(""), 9, 9), otherClass, makePoint(4, 5, 6),
                              makePoint(3, INFINITY, 3)});
    HolDsmCalculation calculation(options);
    calculation.computeBounds();
    EXPECT_EQ(calculation.boundsMin, Eigen::Vector4f(1, 2, 3, 1));
    EXPECT_EQ(calculation.boundsMax, Eigen::Vector4f(4, 5, 6, 1));

    calculation.pointCount = 0;
    calculation.computeBounds();
    EXPECT_EQ(calculation.boundsMax, Eigen::Vector4f::Zero());
}

TEST(HolDsmCalculationTest, NoPointGivesAnEmptySurface)
{
    DsmRun run(1.0f, HolDsmCalculation::INNER, 1);
    const HolmvarenMeshCloud::Ptr dsm = run(cloudOf({}));
    EXPECT_EQ(dsm->heightGrid().rows(), 1);
    EXPECT_EQ(dsm->heightGrid().cols(), 1);
    EXPECT_EQ(dsm->size(), 0u);
    EXPECT_TRUE(dsm->triangles().empty());
}

TEST(HolDsmCalculationTest, CellHeightAndColourByMode)
{
    // Cell (0, 0) holds two points at 1 and 3 with reds 10 and 13; the others one point at 2.
    std::vector<PointXYZRGBL> points{coloured(0.1f, 0, 1, 10), coloured(-0.1f, 0, 3, 13), coloured(1, 0, 2, 0),
                                     coloured(0, 1, 2, 0), coloured(1, 1, 2, 0)};
    struct Case
    {
        HolDsmCalculation::HeightMode mode;
        double expected;
    };
    for (const Case &test : {Case{HolDsmCalculation::AVERAGE, 2.0}, Case{HolDsmCalculation::LOWEST, 1.0},
                             Case{HolDsmCalculation::HIGHEST, 3.0}}) {
        DsmRun run(1.0f, HolDsmCalculation::NONE, 0);
        run.options->heightMode = test.mode;
        const HolmvarenMeshCloud::Ptr dsm = run(cloudOf(points, Origin{1000, 2000, 100}));
        EXPECT_EQ(dsm->origin(), (Origin{1000, 2000, 101}));
        EXPECT_DOUBLE_EQ(dsm->heightGrid()(0, 0) + dsm->origin().z, 100 + test.expected);
        ASSERT_EQ(dsm->size(), 4u);
        EXPECT_EQ(dsm->point(0).red, 11);
        EXPECT_EQ(dsm->point(0).alpha, 255);
        EXPECT_FLOAT_EQ(dsm->point(0).z, float(test.expected - 1.0));
        EXPECT_EQ(dsm->triangles().size(), 2u);
    }
}

TEST(HolDsmCalculationTest, RefusedCellSizesAndGrids)
{
    struct Case
    {
        float cellSize;
        std::vector<PointXYZRGBL> points;
        const char *expected;
    };
    const char *tooSmall = "Cell size too small";
    const char *memory =
        "Unable to allocate enough memory. Please try again with larger regular grid mesh cell size.";
    const Case cases[] = {
        {0.0f, {makePoint(0)}, tooSmall},
        {-1.0f, {makePoint(0)}, tooSmall},
        {std::nanf(""), {makePoint(0)}, tooSmall},
        {INFINITY, {makePoint(0)}, tooSmall},
        // More than 2^31 columns.
        {1e-4f, {makePoint(0), makePoint(1e6f)}, memory},
        // Fits 32 bits, but not into any memory: 1e5 x 1e5 cells.
        {0.01f, {makePoint(0, 0), makePoint(1000, 1000)}, memory},
    };
    for (const Case &test : cases) {
        DsmRun run(test.cellSize, HolDsmCalculation::INNER, 1);
        EXPECT_EQ(errorOf(run, cloudOf(test.points)), QString::fromUtf8(test.expected)) << test.cellSize;
    }
}

TEST(HolDsmCalculationTest, StatusesAndHoleCount)
{
    // Two interior holes in a 6 x 6 block.
    DsmRun run(1.0f, HolDsmCalculation::OUTER, 0);
    run(cloudOf(gridPoints(6, 6, {{1, 1}, {4, 3}})));
    ASSERT_FALSE(run.statuses.isEmpty());
    EXPECT_EQ(run.statuses.first(), "Calculating regular grid mesh");
    EXPECT_TRUE(run.statuses.contains("Labeling holes"));
    EXPECT_TRUE(run.statuses.contains("Interpolating hole: 0/2"));
    EXPECT_TRUE(run.statuses.contains("Interpolating hole: 1/2"));
    EXPECT_FALSE(run.statuses.contains("Interpolating hole: 2/2"));
    EXPECT_TRUE(run.statuses.contains("Smoothing surface"));
    EXPECT_TRUE(run.statuses.contains("Connecting regular grid mesh"));
    EXPECT_EQ(run.statuses.last(), "Regular grid mesh finished.");

    DsmRun skip(1.0f, HolDsmCalculation::NONE, 0);
    skip(cloudOf(gridPoints(6, 6, {{1, 1}})));
    EXPECT_FALSE(skip.statuses.contains("Labeling holes"));
}

TEST(HolDsmCalculationTest, HoleFillingByMode)
{
    // A 5 x 5 block of a plane z = r + c, red 100, without the corner (4, 4) and the centre (2, 2).
    const auto cloud = cloudOf(gridPoints(5, 5, {{4, 4}, {2, 2}}));
    struct Case
    {
        HolDsmCalculation::FillHoleMode mode;
        bool cornerFilled;
        int cornerRed;
    };
    for (const Case &test : {Case{HolDsmCalculation::NONE, false, 0}, Case{HolDsmCalculation::INNER, false, 0},
                             Case{HolDsmCalculation::OUTER, true, 200}, Case{HolDsmCalculation::ALL, true, 200}}) {
        SCOPED_TRACE(int(test.mode));
        DsmRun run(1.0f, test.mode, 0);
        const HolmvarenMeshCloud::Ptr dsm = run(cloud);
        const auto &grid = dsm->heightGrid();
        ASSERT_EQ(grid.rows(), 5);
        const bool centreFilled = test.mode != HolDsmCalculation::NONE;
        EXPECT_EQ(std::isfinite(grid(2, 2)), centreFilled);
        if (centreFilled) {
            EXPECT_NEAR(grid(2, 2), 4.0, 1e-9);
        }
        EXPECT_EQ(std::isfinite(grid(4, 4)), test.cornerFilled);
        if (test.cornerFilled) {
            EXPECT_NEAR(grid(4, 4), 7.0, 1e-9); // mean of its two neighbours, 7 and 7
        }
        for (std::size_t i = 0; i < dsm->size(); ++i) {
            const PointXYZRGBL &p = dsm->point(i);
            if (std::lround(p.x) == 4 && std::lround(p.y) == 4) {
                EXPECT_EQ(p.red, test.cornerRed);
            }
            if (std::lround(p.x) == 2 && std::lround(p.y) == 2) {
                EXPECT_EQ(p.red, 100);
            }
        }
        // 16 squares, less the corner's when it stays empty; none lost to the filled centre.
        EXPECT_EQ(dsm->triangles().size(), test.cornerFilled ? 32u : centreFilled ? 31u : 27u);
    }
}

TEST(HolDsmCalculationTest, InnerMaskingKeepsMeasuredHeights)
{
    struct Case
    {
        const char *name;
        std::vector<PointXYZRGBL> points;
    };
    const Case cases[] = {
        {"single cell", {makePoint(3, 3, 5)}},
        {"single row", {makePoint(0, 0, 5), makePoint(1, 0, 5), makePoint(3, 0, 5)}},
        {"right column and top row", gridPoints(4, 4)},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        DsmRun run(1.0f, HolDsmCalculation::INNER, 0);
        const HolmvarenMeshCloud::Ptr dsm = run(cloudOf(test.points));
        const auto &grid = dsm->heightGrid();
        int finite = 0;
        for (Eigen::Index i = 0; i < grid.size(); ++i)
            finite += std::isfinite(grid(i)) ? 1 : 0;
        EXPECT_EQ(finite, int(test.points.size()));
        EXPECT_FALSE(grid.array().isNaN().any());
    }
}

TEST(HolDsmCalculationTest, SmoothingZeroKeepsHeightsAndOneRemovesASpike)
{
    std::vector<PointXYZRGBL> points = gridPoints(5, 5, {}, [](int r, int c) { return r == 2 && c == 2 ? 50.0 : 1.0; });
    for (int smoothing : {0, 1}) {
        DsmRun run(1.0f, HolDsmCalculation::INNER, smoothing);
        const HolmvarenMeshCloud::Ptr dsm = run(cloudOf(points));
        EXPECT_DOUBLE_EQ(dsm->heightGrid()(2, 2), smoothing == 0 ? 49.0 : 0.0);
    }
}

TEST(HolDsmCalculationTest, StopEndsTheRun)
{
    auto options = std::make_shared<HolDsmCalculation::Options>();
    options->cloud = cloudOf(gridPoints(4, 4));
    HolDsmCalculation calculation(options);
    calculation.computeBounds();
    calculation.alignBoundsToGrid();
    Approximator::Run progress;
    progress.control().stop();
    try {
        calculation.calculate(progress.root());
        FAIL() << "not stopped";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Process stopped by user");
    }
}

} // namespace
