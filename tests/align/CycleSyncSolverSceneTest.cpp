#include "align/cyclesync/GlobalSfM_CycleSync_Solver.h"
#include "tests/align/CycleSyncSolverScene.h"

#include <gtest/gtest.h>

#include <tbb/global_control.h>

using namespace align;
using korvenda::test::SolverScene;
using korvenda::test::SolverSceneOptions;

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

    GlobalSfM_CycleSync_Solver solver(false, "");
    mvg::matching::PairWiseMatches triangulation;
    ASSERT_TRUE(solver.solve(s.scene, &s.features, &s.matches, s.rotations, triangulation, {}, &s.rotationResiduals));
    const auto centres = centresOf(s.scene);
    EXPECT_GE(centres.size(), s.trueCentres.size() - 1);
    const korvenda::test::PlacementError error = korvenda::test::placementErrors(centres, s.trueCentres);
    // Measured largest errors: 0.002 (exact) and 0.013 (0.1 degree rotations) spacings.
    EXPECT_LE(error.median, 0.01 * s.spacing);
    EXPECT_LE(error.largest, 0.03 * s.spacing);
    EXPECT_FALSE(triangulation.empty());
}

INSTANTIATE_TEST_SUITE_P(Rotations, CycleSyncSolverScene, ::testing::Values(0.0, 0.1));
