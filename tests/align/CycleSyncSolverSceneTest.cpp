#include "align/cyclesync/GlobalSfM_CycleSync_Solver.h"
#include "camera/mvg/system/C_Progress.h"
#include "tests/align/CycleSyncSolverScene.h"

#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>

using namespace align;
using korvenda::test::SolverScene;
using korvenda::test::SolverSceneOptions;
using mvg::IndexT;
using mvg::Pair;

namespace {

struct DirectionRun
{
    CycleSyncDirectionMap directions;
    std::map<mvg::Pair, double> residuals;
    std::vector<mvg::Pair> noPool;
    std::map<mvg::Pair, std::vector<Eigen::Vector3d>> normals;
    TriDECandidateMap candidates;
    std::map<mvg::Pair, double> sigma;
};

DirectionRun buildDirections(const SolverScene &s, const GlobalSfM_CycleSync_Options &options = {})
{
    GlobalSfM_CycleSync_Solver solver(false, "");
    DirectionRun run;
    const auto viewPairs = BuildPoseEdgeViewPairs(s.scene, s.matches);
    run.directions = solver.BuildWorldDirectionsTriDE(s.scene, &s.features, &s.matches, s.rotations, viewPairs, options,
                                                      &s.rotationResiduals, run.residuals, run.noPool, run.normals,
                                                      run.candidates, run.sigma);
    return run;
}

std::map<mvg::IndexT, Eigen::Vector3d> centresOf(const mvg::sfm::SfM_Data &scene)
{
    std::map<mvg::IndexT, Eigen::Vector3d> centres;
    for (const auto &entry : scene.poses)
        centres[entry.first] = entry.second.center();
    return centres;
}

} // namespace

class CycleSyncSolverScene : public ::testing::TestWithParam<double>
{
};

// The views-only grid with 20 % wrong matches and one wholly wrong pair, with exact rotations
// and with 0.1 degree rotation errors.
TEST_P(CycleSyncSolverScene, DirectionsAndPositionsFollowTheTruth)
{
    SolverSceneOptions sceneOptions;
    sceneOptions.rotationNoiseDeg = GetParam();
    SolverScene s = korvenda::test::makeSolverScene(sceneOptions);
    ASSERT_EQ(s.source.wrongPairs.size(), 1u);

    const DirectionRun run = buildDirections(s);
    const double directionError = korvenda::test::medianDirectionErrorDeg(run.directions, s.trueCentres);
    EXPECT_LE(directionError, 1.0);
    // No-pool edges only where no true geometry exists: the wholly wrong pair.
    for (const mvg::Pair &edge : run.noPool)
        EXPECT_TRUE(s.source.wrongPairs.count({edge.first, edge.second})) << edge.first << "," << edge.second;

    // The refinement prunes only the wholly wrong pair (when anything).
    GlobalSfM_CycleSync_Solver solver(false, "");
    {
        const DirectionGraphTopology topology = BuildDirectionGraphTopology(run.directions);
        const GlobalSfM_CycleSync_Options options;
        const TriDEResult refined =
            solver.RunTriDE(topology, run.normals, run.directions, run.candidates, run.sigma, options);
        CycleSyncDirectionMap world = run.directions;
        TriDECandidateMap candidates = run.candidates;
        for (const auto &entry : refined.directions)
        {
            world[entry.first] = entry.second;
            auto &list = candidates[entry.first];
            if (!list.empty() && std::abs(entry.second.dot(list.front().direction)) < 0.9995)
            {
                const double support = std::clamp(1.0 - refined.misfit.at(entry.first), 0.0, 1.0);
                list.insert(list.begin(), TriDECandidate{entry.second, support, support, false});
            }
        }
        solver.RefineDirectionsHardSelection(topology, candidates, world, options);
        for (const auto &entry : run.directions)
            if (!world.count(entry.first))
                EXPECT_TRUE(s.source.wrongPairs.count({entry.first.first, entry.first.second}))
                    << "pruned " << entry.first.first << "," << entry.first.second;
        EXPECT_LE(korvenda::test::medianDirectionErrorDeg(world, s.trueCentres), 1.0);
    }

    mvg::matching::PairWiseMatches triangulation;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool solved =
        solver.solve(s.scene, &s.features, &s.matches, s.rotations, triangulation, {}, &s.rotationResiduals);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing is written without verbose";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(solved);
    const auto centres = centresOf(s.scene);
    EXPECT_GE(centres.size(), s.trueCentres.size() - 1);
    const korvenda::test::PlacementError error = korvenda::test::placementErrors(centres, s.trueCentres);
    RecordProperty("direction_error_deg", std::to_string(directionError));
    RecordProperty("median_position_error_spacings", std::to_string(error.median / s.spacing));
    RecordProperty("largest_position_error_spacings", std::to_string(error.largest / s.spacing));
    // Measured (spacings, after the best similarity): exact rotations median 0.0008, largest 0.004;
    // 0.1 degree rotation errors median 0.0098, largest 0.013. The bounds leave a margin above.
    const bool exact = GetParam() == 0.0;
    EXPECT_LE(error.median, (exact ? 0.002 : 0.0125) * s.spacing);
    EXPECT_LE(error.largest, (exact ? 0.01 : 0.025) * s.spacing);
    EXPECT_FALSE(triangulation.empty());
}

INSTANTIATE_TEST_SUITE_P(Rotations, CycleSyncSolverScene, ::testing::Values(0.0, 0.1));

namespace {

using MatchMap = std::map<Pair, mvg::matching::IndMatches>;

bool sameMatches(const MatchMap &a, const MatchMap &b)
{
    return a == b;
}

} // namespace

// A feature index from the matches equal to the view's feature count (a stale feature file)
// raises std::out_of_range naming the view and the index.
TEST(CycleSyncSolverDirections, StaleFeatureIndexIsRefused)
{
    SolverScene s = korvenda::test::makeSmallSolverScene();
    auto &entry = *s.matches.pairWise_matches_.begin();
    const IndexT view = entry.first.first;
    const auto count = static_cast<IndexT>(s.features.feats_per_view.at(view).size());
    entry.second.front().i_ = count;
    try
    {
        buildDirections(s);
        FAIL() << "expected std::out_of_range";
    }
    catch (const std::out_of_range &error)
    {
        EXPECT_EQ(std::string(error.what()), "view " + std::to_string(view) + ": feature index " +
                                                 std::to_string(count) + " is beyond its " + std::to_string(count) +
                                                 " features");
    }
}

TEST(CycleSyncSolverDirections, RestrictionPoolAndCandidateCap)
{
    SolverScene s = korvenda::test::makeSmallSolverScene();
    // Only the exact key of the rotation graph counts: the reversed key drops the edge.
    const Pair first = s.rotationResiduals.begin()->first;
    s.rotationResiduals.erase(first);
    s.rotationResiduals[{first.second, first.first}] = 0.1;
    // An edge whose rays are all parallel (the second view sees every feature of the first
    // along the same world ray): no pool, a no-pool edge with its residual.
    const Pair parallel = std::next(s.rotationResiduals.begin(), 3)->first;
    s.rotations[parallel.second] = s.rotations[parallel.first];
    const IndexT a = parallel.first, b = parallel.second;
    mvg::matching::IndMatches &list = s.matches.pairWise_matches_.at({a, b});
    mvg::sfm::PointFeatures &target = s.features.feats_per_view.at(b);
    const auto offset = static_cast<IndexT>(target.size());
    const mvg::sfm::PointFeatures &source = s.features.feats_per_view.at(a);
    target.insert(target.end(), source.begin(), source.end());
    for (mvg::matching::IndMatch &m : list)
        m.j_ = offset + m.i_;

    GlobalSfM_CycleSync_Options options;
    options.tride_samples = 2;
    options.tride_sweeps = 3;
    const DirectionRun run = buildDirections(s, options);
    EXPECT_FALSE(run.residuals.count(first));
    EXPECT_FALSE(run.directions.count(first));
    EXPECT_EQ(run.noPool, (std::vector<Pair>{parallel}));
    EXPECT_EQ(run.residuals.at(parallel), 0.1);
    EXPECT_FALSE(run.directions.count(parallel));
    EXPECT_FALSE(run.normals.count(parallel));
    std::size_t largest = 0;
    for (const auto &entry : run.candidates)
        largest = std::max(largest, entry.second.size());
    EXPECT_LE(largest, 6u + 5u); // 6 random pairs plus the STE runs
    for (const auto &entry : buildDirections(s).candidates)
        EXPECT_LE(entry.second.size(), 100u + 5u);
}

// Every parallel stage gives the same poses and triangulation matches for 1 and 8 threads.
TEST(CycleSyncSolverScene, SameResultForOneAndEightThreads)
{
    const SolverScene s = korvenda::test::makeSmallSolverScene();
    std::vector<mvg::sfm::SfM_Data> scenes;
    std::vector<mvg::matching::PairWiseMatches> kept;
    for (const int threads : {1, 8})
    {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
        mvg::sfm::SfM_Data scene = s.scene;
        mvg::matching::PairWiseMatches triangulation;
        GlobalSfM_CycleSync_Solver solver(false, "");
        ASSERT_TRUE(solver.solve(scene, &s.features, &s.matches, s.rotations, triangulation, {}, &s.rotationResiduals));
        scenes.push_back(scene);
        kept.push_back(triangulation);
    }
    ASSERT_EQ(scenes[0].poses.size(), scenes[1].poses.size());
    for (const auto &entry : scenes[0].poses)
    {
        EXPECT_EQ(entry.second.center(), scenes[1].poses.at(entry.first).center());
        EXPECT_EQ(entry.second.rotation(), scenes[1].poses.at(entry.first).rotation());
    }
    EXPECT_TRUE(sameMatches(kept[0], kept[1]));
}

namespace {

class FailingSolver : public GlobalSfM_CycleSync_Solver
{
public:
    FailingSolver() : GlobalSfM_CycleSync_Solver(true, "") {}

protected:
    bool RunTriPEngine(const CycleSyncDirectionMap &, const std::map<Pair, double> &,
                       const GlobalSfM_CycleSync_Options &, CycleSyncCentreMap &) const override
    {
        return false;
    }
    bool RunCycleSyncEngine(const CycleSyncDirectionMap &, const GlobalSfM_CycleSync_Options &,
                            CycleSyncCentreMap &) const override
    {
        return false;
    }
};

} // namespace

TEST(CycleSyncSolverScene, AllSolversFailedLeavesSceneAndMatchesUntouched)
{
    SolverScene s = korvenda::test::makeSmallSolverScene();
    s.scene.poses[0] = mvg::geometry::Pose3(Eigen::Matrix3d::Identity(), Eigen::Vector3d(1, 2, 3));
    mvg::matching::PairWiseMatches triangulation;
    triangulation[{5, 6}] = {mvg::matching::IndMatch(1, 2)};
    const auto before = triangulation;
    FailingSolver solver;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(solver.solve(s.scene, &s.features, &s.matches, s.rotations, triangulation, {}, &s.rotationResiduals));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[Cycle-Sync] All solvers failed."), std::string::npos) << err;
    EXPECT_NE(out.find("[Cycle-Sync] NaN detected. Retrying with sinmin=0."), std::string::npos);
    ASSERT_EQ(s.scene.poses.size(), 1u);
    EXPECT_EQ(s.scene.poses.at(0).center(), Eigen::Vector3d(1, 2, 3));
    for (const auto &entry : s.scene.views)
        EXPECT_EQ(entry.second->id_pose, entry.first);
    EXPECT_TRUE(sameMatches(triangulation, before));
}

namespace {

class CancelledProgress : public mvg::system::C_Progress
{
public:
    bool isCanceled() const override { return true; }
};

} // namespace

TEST(CycleSyncSolverScene, TheGridIsSolvedByTriPWithEveryStageLogged)
{
    SolverScene s = korvenda::test::makeSmallSolverScene();
    GlobalSfM_CycleSync_Solver solver(true, "log.txt");
    mvg::matching::PairWiseMatches triangulation;
    testing::internal::CaptureStdout();
    const bool solved =
        solver.solve(s.scene, &s.features, &s.matches, s.rotations, triangulation, {}, &s.rotationResiduals);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(solved);
    for (const char *line :
         {"\n[Cycle-Sync] Global translations computation\n", "[Cycle-Sync] Restricting STE edges to rotation graph: ",
          "[Cycle-Sync] bearing cache: ", "[Cycle-Sync] Build world directions time: ",
          "[Cycle-Sync] Edge rotation residuals: ", "[Cycle-Sync] shared topology: poses=16 ", "[TriDE] sweep 1/4",
          "[TriDE] Hard-selection sweeps complete.", "[Cycle-Sync] TriDE refinement time: ",
          "[SignSync] Globally synchronized ", "[SignSync] Global chirality consensus kept the sync",
          "[SolverRouting] Nodes: 16, ", "[TriP] ACCEPTED.\n", "[Cycle-Sync] Kept 16 solved poses and invalidated 0 ",
          "[Cycle-Sync] Total Cycle-Sync time: "})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    EXPECT_EQ(out.find("FALLBACK"), std::string::npos);
}

// A cancelled run ends after the world directions with false and no message; nothing changes.
TEST(CycleSyncSolverScene, CancellationEndsWithoutAMessage)
{
    SolverScene s = korvenda::test::makeSmallSolverScene();
    CancelledProgress progress;
    GlobalSfM_CycleSync_Solver solver(true, "");
    solver.progress = &progress;
    mvg::matching::PairWiseMatches triangulation;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(solver.solve(s.scene, &s.features, &s.matches, s.rotations, triangulation, {}, &s.rotationResiduals));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(out.find("Build world directions time"), std::string::npos);
    EXPECT_TRUE(s.scene.poses.empty());
    EXPECT_TRUE(triangulation.empty());
    for (const auto &entry : s.scene.views)
        EXPECT_EQ(entry.second->id_pose, entry.first);
}
