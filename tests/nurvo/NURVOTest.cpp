#include "nurvo/NURVO.h"

#include "nurvo/AbstractProgress.h"
#include "nurvo/View.h"
#include "tests/nurvo/PlaneScene.h"
#include "tests/nurvo/SceneOptions.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace {

using korvenda::test::PlaneScene;
using korvenda::test::sceneOptions;

struct Quality
{
    double medianDepthError = 1.0;
    double medianNormalError = 3.14;
    double keptFraction = 0.0;
};

// Compares the solved maps with the scene's truth over the interior pixels.
Quality measure(const RefView &view, const PlaneScene &scene, int border)
{
    std::vector<double> depthErrors, normalErrors;
    int interior = 0;
    for (int y = border; y < view.height - border; ++y) {
        for (int x = border; x < view.width - border; ++x) {
            ++interior;
            const float depth = view.depth(y, x);
            if (depth == 0.f)
                continue;
            depthErrors.push_back(std::abs(depth - scene.trueDepth(y, x)) / scene.trueDepth(y, x));
            const float cosine = std::min(1.f, view.normal(y, x).dot(scene.trueNormal(y, x)));
            normalErrors.push_back(std::acos(cosine));
        }
    }
    Quality quality;
    quality.keptFraction = double(depthErrors.size()) / double(interior);
    const auto median = [](std::vector<double> &v) {
        if (v.empty())
            return 1e9;
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    quality.medianDepthError = median(depthErrors);
    quality.medianNormalError = median(normalErrors);
    return quality;
}

// Restores the OpenMP thread count when the test ends.
class ThreadCount
{
public:
    explicit ThreadCount(int threads) : mPrevious(omp_get_max_threads()) { omp_set_num_threads(threads); }
    ~ThreadCount() { omp_set_num_threads(mPrevious); }

private:
    int mPrevious;
};

TEST(NURVO, Directions)
{
    // An image of 3 rows and 5 columns; position 1 of line 2.
    const NURVO::DirectionTB tb(3, 5);
    const NURVO::DirectionBT bt(3, 5);
    const NURVO::DirectionLR lr(3, 5);
    const NURVO::DirectionRL rl(3, 5);
    struct Case
    {
        const NURVO::Direction &direction;
        int lines, length, row, column;
    };
    for (const Case &c : {Case{tb, 5, 3, 1, 2}, Case{bt, 5, 3, 1, 2}, Case{lr, 3, 5, 2, 1}, Case{rl, 3, 5, 2, 3}}) {
        EXPECT_EQ(c.direction.lineCount(), c.lines);
        EXPECT_EQ(c.direction.lineLength(), c.length);
        int row = -1, column = -1;
        c.direction.pixelAt(2, 1, row, column);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(column, c.column);
    }
    int row, column;
    bt.pixelAt(0, 0, row, column);
    EXPECT_EQ(row, 2);
}

TEST(NURVO, RecoversATexturedPlane)
{
    struct Case
    {
        int width, height, sources, iterations;
    };
    for (const Case &c : {Case{64, 48, 1, 2}, Case{64, 48, 2, 2}, Case{96, 72, 4, 1}, Case{96, 72, 4, 2}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", " << c.sources << " sources, "
                                        << c.iterations << " iterations");
        PlaneScene scene(c.width, c.height, c.sources);
        auto ref = scene.reference();
        NURVO solver(ref, scene.sources(), sceneOptions(scene.workspace, c.iterations));
        EXPECT_TRUE(solver.run());
        const Quality quality = measure(*ref, scene, 5);
        std::cout << "depth error " << quality.medianDepthError << ", normal error " << quality.medianNormalError
                  << ", kept " << quality.keptFraction << "\n";
        EXPECT_LT(quality.medianDepthError, 0.01);
        EXPECT_LT(quality.medianNormalError, 10.0 * 3.14159265 / 180.0);
        EXPECT_GE(quality.keptFraction, 0.5);
        // The border band is never swept and is cleared by the filter.
        for (int x = 0; x < ref->width; ++x)
            EXPECT_EQ(ref->depth(0, x), 0.f);
    }
}

TEST(NURVO, GeometricConsistencyWithSourceDepths)
{
    PlaneScene scene(64, 48, 3);
    auto ref = scene.reference();
    const auto sources = scene.sources(true);
    // Through a source's true depth map a true depth reprojects onto itself.
    EXPECT_LT(nurvo::reprojectionError(*ref, *sources[0], 30, 20, scene.trueDepth(20, 30), 5.f), 0.05f);
    EXPECT_GT(nurvo::reprojectionError(*ref, *sources[0], 30, 20, 1.3f * scene.trueDepth(20, 30), 5.f), 1.f);
    EXPECT_EQ(nurvo::reprojectionError(*ref, *scene.sources(false)[0], 30, 20, scene.trueDepth(20, 30), 5.f), 5.f);

    // The score term lowers the score of inconsistent candidates, and the
    // consistency filter keeps the well-solved plane.
    NURVO::Options options = sceneOptions(scene.workspace, 1);
    options.geometricConsistency = true;
    // Heavy enough that an error raising the score would pull depths away.
    options.geometricConsistencyWeight = 1.f;
    options.filterGeometricConsistency = true;
    NURVO solver(ref, sources, options);
    solver.run();
    const Quality quality = measure(*ref, scene, 5);
    EXPECT_LT(quality.medianDepthError, 0.01);
    EXPECT_GE(quality.keptFraction, 0.5);

    // Source depth maps that disagree with the plane leave no support.
    auto wrong = scene.sources(true);
    for (const auto &source : wrong)
        source->depth *= 1.5f;
    auto again = scene.reference();
    NURVO::Options filterOnly = sceneOptions(scene.workspace, 1);
    filterOnly.filterGeometricConsistency = true;
    NURVO(again, wrong, filterOnly).run();
    EXPECT_EQ(again->depth.maxCoeff(), 0.f);
}

TEST(NURVO, SameMapsForAnyThreadCount)
{
    std::vector<float> depths[2];
    std::vector<float> normals[2];
    const int threads[2] = {1, 4};
    for (int run = 0; run < 2; ++run) {
        ThreadCount count(threads[run]);
        PlaneScene scene(64, 48, 3);
        auto ref = scene.reference();
        NURVO solver(ref, scene.sources(), sceneOptions(scene.workspace, 1));
        solver.run();
        depths[run].assign(ref->depth.data(), ref->depth.data() + ref->depth.size());
        normals[run].assign(ref->normal.data()->data(), ref->normal.data()->data() + 3 * ref->normal.size());
    }
    ASSERT_EQ(depths[0].size(), depths[1].size());
    EXPECT_EQ(0, std::memcmp(depths[0].data(), depths[1].data(), depths[0].size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(normals[0].data(), normals[1].data(), normals[0].size() * sizeof(float)));
}

TEST(NURVO, DegenerateSchedules)
{
    PlaneScene scene(48, 40, 2);
    const int w = 5;
    const long long swept = (48 - 2 * w) * (40 - 2 * w);

    // No iterations: no sweep, the filter clears every random hypothesis
    // (selection probabilities stay at 0.5, below the stage threshold).
    {
        auto ref = scene.reference();
        NURVO solver(ref, scene.sources(), sceneOptions(scene.workspace, 0));
        solver.run();
        EXPECT_TRUE(solver.hypothesisWins().empty());
        EXPECT_EQ(ref->depth.maxCoeff(), 0.f);
        EXPECT_EQ(ref->normal(20, 20), Eigen::Vector3f::Zero());
    }
    // No samples: every pixel keeps its initial hypothesis in every sweep.
    {
        auto ref = scene.reference();
        NURVO::Options options = sceneOptions(scene.workspace, 1);
        options.monteCarloSamples = 0;
        options.filterMinSources = 0;
        NURVO solver(ref, scene.sources(), options);
        const Image<float> initial = ref->depth;
        EXPECT_GT(initial.minCoeff(), 0.f);
        solver.run();
        EXPECT_EQ(0, std::memcmp(initial.data(), ref->depth.data(), initial.size() * sizeof(float)));
        ASSERT_EQ(solver.hypothesisWins().size(), 1u);
        EXPECT_EQ(solver.hypothesisWins().at(0), 4 * swept);
    }
}

TEST(NURVO, RefusesUnusableInput)
{
    PlaneScene scene(32, 32, 1);
    auto ref = scene.reference();
    EXPECT_THROW(NURVO(ref, {}, sceneOptions(scene.workspace, 1)), std::invalid_argument);
    NURVO::Options options = sceneOptions(scene.workspace, 1);
    options.colorSimilaritySigma = 0.f;
    EXPECT_THROW(NURVO(ref, scene.sources(), options), std::invalid_argument);
    auto empty = makeRefView(32, 32, scene.workspace.views[0].K);
    EXPECT_THROW(NURVO(empty, scene.sources(), sceneOptions(scene.workspace, 1)), std::invalid_argument);
}

// Asks for a stop at its stopAt-th check made inside an OpenMP region, like a
// halted run: no throw inside OpenMP regions, a throw at the next check outside.
class StopInside : public AbstractProgress
{
public:
    explicit StopInside(int stopAt) : stopAt(stopAt) {}
    void checkCancel() override
    {
        const int calls = ++checks;
        if (omp_get_level() > 0 && calls >= stopAt)
            stopped = true;
        if (stopped && omp_get_level() == 0)
            throw std::runtime_error("stopped");
    }
    bool isCancelled() const override { return stopped; }

    const int stopAt;
    std::atomic<int> checks{0};
    std::atomic<bool> stopped{false};
};

TEST(NURVO, StopEndsTheRunAfterTheSweep)
{
    // Checks: 1 the run's own, one per row of the initial similarities, 1
    // after them, then one per sweep line.
    const int rows = 48 - 2 * 5;
    const int firstSweepLines = 64 - 2 * 5;
    PlaneScene scene(64, 48, 2);
    {
        // A stop during the initial similarities skips the remaining rows and every sweep.
        StopInside progress(3);
        NURVO solver(scene.reference(), scene.sources(), sceneOptions(scene.workspace, 2), &progress);
        EXPECT_THROW(solver.run(), std::runtime_error);
        EXPECT_EQ(progress.checks.load(), 1 + rows + 1);
        EXPECT_TRUE(solver.hypothesisWins().empty());
    }
    // The stop comes at the ninth line's check: the eight lines before it work
    // (which ones run first depends on the threads, and a single line may win
    // nothing), every later one is skipped.
    StopInside progress(1 + rows + 1 + 9);
    NURVO solver(scene.reference(), scene.sources(), sceneOptions(scene.workspace, 2), &progress);
    EXPECT_THROW(solver.run(), std::runtime_error);
    // Only the first sweep's lines were visited, and none after the stop did work.
    EXPECT_LE(progress.checks.load(), 1 + rows + 1 + firstSweepLines + 1);
    int swept = 0;
    for (const auto &entry : solver.hypothesisWins())
        swept += entry.second;
    EXPECT_LT(swept, firstSweepLines * rows);
    EXPECT_GT(swept, 0);
}

} // namespace
