#include "align/trip/GlobalSfM_TriP_Engine.h"
#include "camera/mvg/system/C_Progress.h"
#include "tests/align/SyntheticDirectionMaps.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <string>
#include <tuple>
#include <vector>

using align::GlobalSfM_TriP_Engine;
using align::GlobalSfM_TriP_Options;

namespace {

struct CancellingProgress : mvg::system::C_Progress
{
    bool isCanceled() const override { return true; }
};

korvenda::test::DirectionMap syntheticMap(double noiseDeg, double outlierFraction, int poses = 200)
{
    korvenda::test::DirectionMapOptions options;
    options.poses = poses;
    options.neighbours = 10;
    options.noiseDeg = noiseDeg;
    options.outlierFraction = outlierFraction;
    options.canonicalKeys = false;
    options.seed = 7;
    return korvenda::test::makeDirectionMap(options);
}

struct RunResult
{
    bool ok = false;
    std::string log;
    std::map<mvg::IndexT, Eigen::Vector3d> positions;
};

RunResult runEngine(const GlobalSfM_TriP_Engine::DirectionMap &directions, mvg::system::C_Progress *progress = nullptr)
{
    GlobalSfM_TriP_Engine engine(directions, {}, GlobalSfM_TriP_Options{}, true);
    engine.progress = progress;
    testing::internal::CaptureStdout();
    RunResult result;
    result.ok = engine.run();
    result.log = testing::internal::GetCapturedStdout();
    result.positions = engine.camera_positions;
    return result;
}

} // namespace

void checkSyntheticMaps(const std::vector<std::tuple<const char *, double, double, double>> &table)
{
    struct Case { const char *name; double noiseDeg, outliers, maxMedianError; };
    std::vector<Case> cases;
    for (const auto &[name, noise, outliers, bound] : table)
        cases.push_back({name, noise, outliers, bound});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto map = syntheticMap(c.noiseDeg, c.outliers);
        const RunResult result = runEngine(map.directions);
        ASSERT_TRUE(result.ok) << result.log;
        EXPECT_EQ(result.positions.size(), map.centres.size());
        const auto error = korvenda::test::placementError(map.centres, result.positions, map.spacing);
        EXPECT_LT(error.median, c.maxMedianError);
        // Corrupted edges leave residuals far above the median, so the reweighting re-solves. (It is
        // seldom kept: the first solve already minimises the acceptance metric with these weights.)
        if (c.outliers > 0.0) {
            EXPECT_NE(result.log.find("[TriP] Post-location reweighting acceptance: "), std::string::npos) << result.log;
        }
    }
}

TEST(TripRun, ExactMapIsRecovered)
{
    checkSyntheticMaps({{"exact", 0.0, 0.0, 1e-3}});
}

// The bounds are what the method reaches on this sparse map (ten neighbours): at the optimum of the
// log-scale objective the lengths still carry the noise of the flat triangles' log sines (the
// median error is 3.4 % and 5.7 % of the spacing; with the true log-scales it would be 1.8 %).
TEST(TripRun, NoisyMapsStayWithinTheNoiseLevel)
{
    checkSyntheticMaps({{"1 degree", 1.0, 0.0, 0.05}, {"10 % corrupted", 1.0, 0.1, 0.08}});
}

TEST(TripRun, FlippedSignsAreRepaired)
{
    auto map = syntheticMap(0.0, 0.0);
    int index = 0;
    for (auto &entry : map.directions)
        if (++index % 20 == 0)
            entry.second = -entry.second;
    const RunResult result = runEngine(map.directions);
    ASSERT_TRUE(result.ok) << result.log;
    // The flipped edges close no consistent triangle, so the prefilter already leaves them out.
    EXPECT_LT(korvenda::test::placementError(map.centres, result.positions, map.spacing).median, 1e-3);
}

TEST(TripRun, FailuresReportTheirReason)
{
    std::map<mvg::IndexT, Eigen::Vector3d> ring;
    GlobalSfM_TriP_Engine::DirectionMap chordless, tree;
    for (mvg::IndexT r = 0; r < 6; ++r)
        ring[r] = Eigen::Vector3d(std::cos(r), std::sin(r), 0.0);
    for (mvg::IndexT r = 0; r < 6; ++r) {
        chordless[{r, (r + 1) % 6}] = (ring[(r + 1) % 6] - ring[r]).normalized();
        if (r > 0)
            tree[{0, r}] = (ring[r] - ring[0]).normalized();
    }
    for (const auto *directions : {&chordless, &tree}) {
        const RunResult result = runEngine(*directions);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.log.find("[TriP] No triangles survived prefiltering."), std::string::npos) << result.log;
        EXPECT_TRUE(result.positions.empty());
    }
    CancellingProgress progress;
    EXPECT_FALSE(runEngine(syntheticMap(1.0, 0.0, 60).directions, &progress).ok);
}

TEST(TripRun, PositionsDoNotDependOnTheThreadCount)
{
    const auto map = syntheticMap(1.0, 0.1);
    RunResult one, many;
    tbb::task_arena(1).execute([&] { one = runEngine(map.directions); });
    tbb::task_arena(8).execute([&] { many = runEngine(map.directions); });
    ASSERT_TRUE(one.ok);
    ASSERT_TRUE(many.ok);
    ASSERT_EQ(one.positions.size(), many.positions.size());
    for (const auto &[pose, position] : one.positions)
        EXPECT_EQ(position, many.positions.at(pose)) << "pose " << pose;
}
