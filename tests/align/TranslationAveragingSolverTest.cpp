#include "align/global/TranslationAveragingSolver.h"
#include "camera/mvg/system/C_Progress.h"
#include "tests/align/CycleSyncSolverScene.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <string>

using align::TranslationAveragingSolver;
using korvenda::test::SolverScene;

namespace {

class CancelledProgress : public mvg::system::C_Progress
{
public:
    bool isCanceled() const override { return true; }
};

// A quicker scene than the small one: 12 views in 2 strips, 80 points per view.
SolverScene makeTripletScene()
{
    korvenda::test::SolverSceneOptions options;
    options.views = 12;
    options.strips = 2;
    options.pointsPerView = 80;
    options.wrongPairs = 0;
    options.wrongMatchShare = 0.1;
    return korvenda::test::makeSolverScene(options);
}

} // namespace

// The triplet-based route's edge cases, on a scene whose views 0 and 1 already have a pose, view
// 3 names an intrinsic the scene lacks and view 4 has no pose id; the triplet-wise matches come
// in with pairs between valid and invalid views.
TEST(TranslationAveragingSolver, TripletRouteEdgeCases)
{
    const SolverScene s = makeTripletScene();
    const mvg::matching::IndMatches someMatches{{0, 0}, {1, 1}, {2, 5}};
    struct Case
    {
        const char *name;
        std::int32_t method;
        bool cancelled;
        std::string message; // expected on the error stream
        std::vector<mvg::Pair> pairsLeft;
    };
    const Case cases[] = {
        // Stopped before averaging: nothing placed, the matches are not filtered.
        {"method 2 cancelled", 2, true, "", {{0, 1}, {0, 3}, {1, 2}, {1, 4}}},
        // Unknown methods: relative translations are computed, nothing is placed, and only
        // pairs of valid views (0 and 1) remain, with their list unchanged.
        {"method 7", 7, false, "Unknown translation averaging method\n", {{0, 1}}},
        {"method 0", 0, false, "Unknown translation averaging method\n", {{0, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mvg::sfm::SfM_Data scene = mvg::sfm::DeepCopy(s.scene);
        for (mvg::IndexT pose : {0u, 1u, 3u, 4u})
            scene.poses[pose] = mvg::geometry::Pose3();
        scene.views.at(3)->id_intrinsic = 99;
        scene.views.at(4)->id_pose = mvg::UndefinedIndexT;
        mvg::matching::PairWiseMatches tripletWise;
        for (const mvg::Pair &p : {mvg::Pair(0, 1), mvg::Pair(0, 3), mvg::Pair(1, 2), mvg::Pair(1, 4)})
            tripletWise[p] = someMatches;
        const mvg::sfm::Poses posesBefore = scene.poses;

        CancelledProgress stop;
        TranslationAveragingSolver solver;
        if (c.cancelled)
            solver.progress = &stop;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool placed = solver.run(c.method, scene, &s.features, &s.matches, s.rotations, tripletWise);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(err, c.message);
        EXPECT_NE(out.find(" Relative translations computation: "), std::string::npos);
        EXPECT_FALSE(placed);
        EXPECT_EQ(scene.poses.size(), posesBefore.size());
        EXPECT_EQ(solver.relative_estimates.empty(), c.cancelled);
        std::vector<mvg::Pair> left;
        for (const auto &entry : tripletWise)
            left.push_back(entry.first);
        EXPECT_EQ(left, c.pairsLeft);
        // A kept pair keeps its list in order (the inlier tracks' matches are added after it).
        const mvg::matching::IndMatches &kept = tripletWise.at({0, 1});
        ASSERT_GE(kept.size(), someMatches.size());
        EXPECT_TRUE(std::equal(someMatches.begin(), someMatches.end(), kept.begin()));
    }
}


// Methods 1 to 3 place every view of the scene near the truth (after the best similarity) and
// leave the inlier tracks' matches to triangulate.
TEST(TranslationAveragingSolver, TripletMethodsPlaceTheViews)
{
    const SolverScene s = makeTripletScene();
    for (std::int32_t method : {1, 2, 3}) {
        SCOPED_TRACE(method);
        mvg::sfm::SfM_Data scene = s.scene;
        TranslationAveragingSolver solver;
        mvg::matching::PairWiseMatches tripletWise;
        testing::internal::CaptureStdout();
        const bool placed = solver.run(method, scene, &s.features, &s.matches, s.rotations, tripletWise);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(placed);
        std::map<mvg::IndexT, Eigen::Vector3d> centres;
        for (const auto &entry : scene.poses)
            centres[entry.first] = entry.second.center();
        EXPECT_EQ(centres.size(), s.trueCentres.size());
        const korvenda::test::PlacementError error = korvenda::test::placementErrors(centres, s.trueCentres);
        EXPECT_LE(error.median, 0.01 * s.spacing);
        EXPECT_LE(error.largest, 0.025 * s.spacing);
        EXPECT_FALSE(tripletWise.empty());
    }
}

// The relative translations (motions and matches) are bitwise the same on 1 and 8 threads.
TEST(TranslationAveragingSolver, RelativeTranslationsDoNotDependOnThreads)
{
    const SolverScene s = makeTripletScene();
    std::vector<std::pair<align::RelativeMotionGroups, mvg::matching::PairWiseMatches>> runs;
    for (int threads : {1, 8}) {
        omp_set_num_threads(threads);
        TranslationAveragingSolver solver;
        mvg::matching::PairWiseMatches tripletWise;
        testing::internal::CaptureStdout();
        solver.computeRelativeTranslations(s.scene, &s.features, &s.matches, s.rotations, tripletWise);
        testing::internal::GetCapturedStdout();
        runs.emplace_back(solver.relative_estimates, tripletWise);
    }
    omp_set_num_threads(omp_get_num_procs());
    const auto &[groups, matches] = runs[0];
    ASSERT_FALSE(groups.empty());
    ASSERT_EQ(runs[1].first.size(), groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        ASSERT_EQ(runs[1].first[g].size(), groups[g].size());
        for (std::size_t m = 0; m < groups[g].size(); ++m) {
            const align::RelativeMotion &a = groups[g][m], &b = runs[1].first[g][m];
            EXPECT_EQ(a.poses, b.poses);
            EXPECT_TRUE((a.rotation.array() == b.rotation.array()).all());
            EXPECT_TRUE((a.translation.array() == b.translation.array()).all());
        }
    }
    EXPECT_TRUE(runs[1].second == matches);
}

namespace {

// Runs method 4 on the scene and checks every view is placed and matches
// are handed on; returns the placement error after the best similarity.
korvenda::test::PlacementError placeWithCycleSync(SolverScene &s)
{
    TranslationAveragingSolver solver;
    solver.rotation_residuals = &s.rotationResiduals;
    mvg::matching::PairWiseMatches tripletWise;
    EXPECT_TRUE(solver.run(4, s.scene, &s.features, &s.matches, s.rotations, tripletWise));
    EXPECT_FALSE(tripletWise.empty());

    std::map<mvg::IndexT, Eigen::Vector3d> centres;
    for (const auto &entry : s.scene.poses)
        centres[entry.first] = entry.second.center();
    EXPECT_EQ(centres.size(), s.trueCentres.size());
    return korvenda::test::placementErrors(centres, s.trueCentres);
}

} // namespace

// Method 4 hands the task to the Cycle-Sync solver: every view is placed, close to the truth after
// the best similarity, and the matches to triangulate are filled.
TEST(TranslationAveragingSolver, CycleSyncPlacesTheViews)
{
    SolverScene s = korvenda::test::makeSmallSolverScene();
    const korvenda::test::PlacementError error = placeWithCycleSync(s);
    EXPECT_LE(error.median, 0.0125 * s.spacing);
    EXPECT_LE(error.largest, 0.025 * s.spacing);
}

// The progress object reaches the Cycle-Sync solver: a cancelled run places nothing.
TEST(TranslationAveragingSolver, CycleSyncSeesTheProgress)
{
    SolverScene s = korvenda::test::makeSmallSolverScene();
    CancelledProgress progress;
    TranslationAveragingSolver solver;
    solver.rotation_residuals = &s.rotationResiduals;
    solver.progress = &progress;
    mvg::matching::PairWiseMatches tripletWise;
    EXPECT_FALSE(solver.run(4, s.scene, &s.features, &s.matches, s.rotations, tripletWise));
    EXPECT_TRUE(s.scene.poses.empty());
    EXPECT_TRUE(tripletWise.empty());
}

// A single straight strip: every direction lies along one line, which fixes
// the line but not where each camera sits on it. The triplets' tracks fix the
// ratios of their baselines, so method 4 still places every view in order
// and at its spacing.
TEST(TranslationAveragingSolver, CycleSyncPlacesAStraightPathFromTheTracks)
{
    korvenda::test::SolverSceneOptions options;
    options.views = 12;
    options.strips = 1;
    options.positionJitter = 0.02;
    options.pointsPerView = 150;
    options.wrongPairs = 0;
    options.wrongMatchShare = 0.1;
    SolverScene s = korvenda::test::makeSolverScene(options);
    const korvenda::test::PlacementError error = placeWithCycleSync(s);
    EXPECT_LE(error.median, 0.02 * s.spacing);
    EXPECT_LE(error.largest, 0.05 * s.spacing);
}
