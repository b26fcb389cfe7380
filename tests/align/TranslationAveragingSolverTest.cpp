#include "align/global/TranslationAveragingSolver.h"
#include "camera/mvg/system/C_Progress.h"
#include "tests/align/CycleSyncSolverScene.h"

#include <gtest/gtest.h>

#include <string>

using align::TranslationAveragingSolver;
using korvenda::test::SolverScene;

namespace {

class CancelledProgress : public mvg::system::C_Progress
{
public:
    bool isCanceled() const override { return true; }
};

} // namespace

// The triplet-based methods and unknown values fail the stage with a clear line, place no pose and
// leave only the triplet-wise matches between valid views (here views 0 and 1 have a pose).
TEST(TranslationAveragingSolver, MethodsOtherThanCycleSyncFailTheirStage)
{
    const SolverScene s = korvenda::test::makeSmallSolverScene();
    const struct
    {
        std::int32_t method;
        std::string message;
    } cases[] = {
        {1, "Translation averaging: method 1 is not available\n"},
        {2, "Translation averaging: method 2 is not available\n"},
        {3, "Translation averaging: method 3 is not available\n"},
        {0, "Unknown translation averaging method\n"},
        {5, "Unknown translation averaging method\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        mvg::sfm::SfM_Data scene = s.scene;
        scene.poses[0] = mvg::geometry::Pose3();
        scene.poses[1] = mvg::geometry::Pose3();
        const mvg::matching::IndMatches someMatches{{0, 0}, {1, 1}};
        mvg::matching::PairWiseMatches tripletWise;
        tripletWise[{0, 1}] = someMatches;
        tripletWise[{1, 2}] = someMatches;

        TranslationAveragingSolver solver;
        testing::internal::CaptureStderr();
        const bool placed = solver.run(c.method, scene, &s.features, &s.matches, s.rotations, tripletWise);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_FALSE(placed);
        EXPECT_EQ(scene.poses.size(), 2u);
        ASSERT_EQ(tripletWise.size(), 1u);
        EXPECT_EQ(tripletWise.begin()->first, mvg::Pair(0, 1));
        EXPECT_EQ(tripletWise.begin()->second.size(), 2u);
    }
}

// Method 4 hands the task to the Cycle-Sync solver: every view is placed, close to the truth after
// the best similarity, and the matches to triangulate are filled.
TEST(TranslationAveragingSolver, CycleSyncPlacesTheViews)
{
    SolverScene s = korvenda::test::makeSmallSolverScene();
    TranslationAveragingSolver solver;
    solver.rotation_residuals = &s.rotationResiduals;
    mvg::matching::PairWiseMatches tripletWise;
    ASSERT_TRUE(solver.run(4, s.scene, &s.features, &s.matches, s.rotations, tripletWise));

    std::map<mvg::IndexT, Eigen::Vector3d> centres;
    for (const auto &entry : s.scene.poses)
        centres[entry.first] = entry.second.center();
    EXPECT_EQ(centres.size(), s.trueCentres.size());
    const korvenda::test::PlacementError error = korvenda::test::placementErrors(centres, s.trueCentres);
    EXPECT_LE(error.median, 0.0125 * s.spacing);
    EXPECT_LE(error.largest, 0.025 * s.spacing);
    EXPECT_FALSE(tripletWise.empty());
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
