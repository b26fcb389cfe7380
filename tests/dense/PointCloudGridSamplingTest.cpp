#include "dense/PointCloudGridSampling.h"

#include "core/Approximator.h"
#include "tests/dense/CloudFixtures.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>
#include <omp.h>
#include <tbb/global_control.h>

using korvenda::test::cloudOf;
using korvenda::test::flatSquare;

namespace {

PointXYZRGBL coloured(float x, float y, float z, int red, int green, int blue)
{
    PointXYZRGBL p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.red = std::uint8_t(red);
    p.green = std::uint8_t(green);
    p.blue = std::uint8_t(blue);
    return p;
}

HolmvarenPointCloud::Ptr cloudOfPoints(const std::vector<PointXYZRGBL> &points, const Origin &origin = {})
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->setOrigin(origin);
    *cloud->points() = points;
    cloud->resetHistory();
    return cloud;
}

HolmvarenPointCloud::Ptr runGrid(const PointCloudGridSampling &sampling)
{
    Approximator::Run run;
    return sampling.run(run.root());
}

// Runs and returns the stepper's total, the node count.
std::uint64_t stepperTotal(const PointCloudGridSampling &sampling, HolmvarenPointCloud::Ptr *result)
{
    Approximator::Run run;
    *result = sampling.run(run.root());
    return run.root().asStepper(0)->total();
}

} // namespace

TEST(PointCloudGridSampling, KnownNodesAndValues)
{
    // Points at (0, 0) and (10, 10), spacing 1: 100 nodes, one finds a point.
    const auto corners = cloudOfPoints({coloured(0, 0, 2, 1, 2, 3), coloured(10, 10, 5, 0, 0, 0)});
    corners->name = QStringLiteral("site");
    PointCloudGridSampling sampling;
    sampling.setPointCloud(corners.get());
    sampling.setGridCellSize(1);
    HolmvarenPointCloud::Ptr result;
    EXPECT_EQ(stepperTotal(sampling, &result), 100u);
    ASSERT_EQ(result->size(), 1u);
    EXPECT_EQ(result->name, QStringLiteral("site"));
    const PointXYZRGBL &p = result->point(0);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.z, 2.0f);
    EXPECT_EQ(p.alpha, 255);
    EXPECT_EQ(p.code(), 0);
    EXPECT_FALSE(p.isSelected());
    EXPECT_EQ(p.normalZ, 0.0f);

    // Origin x 1000.3, spacing 5: column 0 lies at world 1000, local -0.3.
    const auto shifted = cloudOfPoints({coloured(-0.3f, 0, 1, 10, 20, 31), coloured(-0.2f, 0.05f, 2, 11, 20, 30),
                                        coloured(20, 20, 0, 0, 0, 0)},
                                       {1000.3, 0, 0});
    sampling.setPointCloud(shifted.get());
    sampling.setGridCellSize(5);
    sampling.setInterpolationRadius(0.5);
    result = runGrid(sampling);
    ASSERT_EQ(result->size(), 1u);
    EXPECT_EQ(result->origin().x, 1000.3);
    EXPECT_FLOAT_EQ(result->point(0).x, -0.3f);
    EXPECT_EQ(result->point(0).y, 0.0f);
    EXPECT_EQ(result->point(0).z, 1.5f);
    EXPECT_EQ(result->point(0).red, 10);
    EXPECT_EQ(result->point(0).green, 20);
    EXPECT_EQ(result->point(0).blue, 30);
    EXPECT_EQ(result->point(0).alpha, 255);
}

TEST(PointCloudGridSampling, LowestModeCopiesTheLastLowestHitAndSkipsNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto cloud = cloudOfPoints({coloured(0, 0, 3, 1, 1, 1), coloured(0.01f, 0, 1, 2, 2, 2),
                                      coloured(0.02f, 0, 1, 3, 3, 3), coloured(0.03f, 0, nan, 4, 4, 4),
                                      coloured(4, 4, 9, 0, 0, 0)});
    PointCloudGridSampling sampling;
    sampling.setPointCloud(cloud.get());
    sampling.setGridCellSize(1);
    sampling.setInterpolationRadius(0.1);
    sampling.setLowestPointSelection(true);
    const auto result = runGrid(sampling);
    ASSERT_EQ(result->size(), 1u);
    // Visiting order inside one leaf is storage order, so the second 1.0 wins.
    EXPECT_EQ(result->point(0).x, 0.02f);
    EXPECT_EQ(result->point(0).z, 1.0f);
    EXPECT_EQ(result->point(0).red, 3);
}

TEST(PointCloudGridSampling, SelectionClassesAndFallback)
{
    auto positions = flatSquare(400, 3);
    for (auto &p : positions)
        p *= 10.0f;
    const auto cloud = cloudOf(positions);
    PointCloudGridSampling sampling;
    sampling.setPointCloud(cloud.get());
    sampling.setGridCellSize(1);
    sampling.setInterpolationRadius(1);
    // Nothing selected: every point is used with the fall-back, none without.
    HolmvarenPointCloud::Ptr result;
    EXPECT_EQ(stepperTotal(sampling, &result), 100u);
    const std::size_t everything = result->size();
    EXPECT_GT(everything, 50u);
    sampling.setFallbackToAllPoints(false);
    EXPECT_EQ(stepperTotal(sampling, &result), 0u);
    EXPECT_EQ(result->size(), 0u);
    // Selected points outside the allowed classes count as no selection.
    for (std::size_t i = 0; i < cloud->size(); ++i)
        cloud->point(i).setSelected(true);
    sampling.setClasses(std::set<HolmvarenPointCloud::Code>{5});
    EXPECT_EQ(runGrid(sampling)->size(), 0u);
    sampling.setClasses(std::nullopt);
    EXPECT_EQ(runGrid(sampling)->size(), everything);
    sampling.setInterpolationRadius(0);
    EXPECT_EQ(runGrid(sampling)->size(), 0u);
}

TEST(PointCloudGridSampling, NodeOrderDoesNotDependOnThreads)
{
    auto positions = flatSquare(20000, 4);
    for (auto &p : positions) {
        p *= 100.0f;
        p.z() = std::sin(p.x()) + std::cos(p.y());
    }
    const auto cloud = cloudOf(positions);
    PointCloudGridSampling sampling;
    sampling.setPointCloud(cloud.get());
    sampling.setGridCellSize(0.5);
    sampling.setInterpolationRadius(0.4);
    std::vector<std::vector<float>> runs;
    for (int threads : {1, 8}) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
        const auto result = runGrid(sampling);
        std::vector<float> values;
        for (std::size_t i = 0; i < result->size(); ++i) {
            values.push_back(result->point(i).x);
            values.push_back(result->point(i).y);
            values.push_back(result->point(i).z);
        }
        runs.push_back(values);
    }
    EXPECT_EQ(runs[0], runs[1]);
    ASSERT_GT(runs[0].size(), 6u);
    // Row (y) first, then column (x).
    for (std::size_t i = 3; i < runs[0].size(); i += 3) {
        const float y0 = runs[0][i - 2], y1 = runs[0][i + 1];
        ASSERT_TRUE(y0 < y1 || (y0 == y1 && runs[0][i - 3] < runs[0][i])) << "point " << i / 3;
    }
}

TEST(PointCloudGridSampling, RefusesBadSettings)
{
    PointCloudGridSampling sampling;
    for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_THROW(sampling.setGridCellSize(bad), std::invalid_argument) << bad;
    for (double bad : {-0.1, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_THROW(sampling.setInterpolationRadius(bad), std::invalid_argument) << bad;
    Approximator::Run run;
    EXPECT_THROW(sampling.run(run.root()), std::runtime_error);
    const auto wide = cloudOf({{0, 0, 0}, {1e9f, 1e9f, 0}});
    sampling.setPointCloud(wide.get());
    sampling.setGridCellSize(0.01);
    Approximator::Run second;
    EXPECT_THROW(sampling.run(second.root()), std::invalid_argument);
}
