#include "align/global/Relative_Pose_Engine.h"
#include "camera/mvg/system/C_Progress_display.h"
#include "tests/align/CycleSyncSolverScene.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <sstream>

using mvg::Pair;
using mvg::sfm::Relative_Pose_Engine;

namespace {

constexpr double kDegrees = 180.0 / 3.14159265358979323846;

korvenda::test::SolverScene smallScene(int views, int wrongPairs)
{
    korvenda::test::SolverSceneOptions options;
    options.views = views;
    options.strips = 2;
    options.pointsPerView = 80;
    options.wrongPairs = wrongPairs;
    return korvenda::test::makeSolverScene(options);
}

// Runs the engine on `threads` TBB threads, output captured.
Relative_Pose_Engine runOnThreads(const korvenda::test::SolverScene &scene, int threads)
{
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    tbb::task_arena arena(threads);
    Relative_Pose_Engine engine;
    testing::internal::CaptureStdout();
    arena.execute([&] { engine.ProcessAllPairs(scene.scene, &scene.matches, &scene.features, true, nullptr); });
    testing::internal::GetCapturedStdout();
    return engine;
}

// Expects the same pairs with bit-identical poses, weights and information.
void expectIdentical(Relative_Pose_Engine &a, Relative_Pose_Engine &b, const char *what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(a.PairWeights(), b.PairWeights());
    ASSERT_EQ(a.RelativePoses().size(), b.RelativePoses().size());
    for (const auto &[pair, pose] : a.RelativePoses())
    {
        const auto &other = b.RelativePoses().at(pair);
        EXPECT_TRUE(pose.rotation() == other.rotation() && pose.center() == other.center())
            << "pair " << pair.first << "-" << pair.second;
    }
    ASSERT_EQ(a.PairHessians().size(), b.PairHessians().size());
    for (const auto &[pair, information] : a.PairHessians())
    {
        const auto &other = b.PairHessians().at(pair);
        EXPECT_EQ(information.producer, other.producer);
        EXPECT_TRUE(information.hessian == other.hessian) << "pair " << pair.first << "-" << pair.second;
    }
}

struct CancelledProgress : mvg::system::C_Progress
{
    bool isCanceled() const override { return true; }
};

} // namespace

TEST(RelativePoseEngineTest, RecoversTheRelativeMotionsOfASyntheticScene)
{
    const auto scene = smallScene(12, 1);
    Relative_Pose_Engine engine;
    mvg::system::C_Progress progress;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(engine.ProcessAllPairs(scene.scene, &scene.matches, &scene.features, true, &progress));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\n- Relative pose computation -\n0%   10   20"), std::string::npos);
    EXPECT_NE(out.find("Relative motion computation took: "), std::string::npos);
    EXPECT_EQ(progress.count(), progress.expectedCount());

    std::vector<double> rotationErrors, directionErrors;
    for (const auto &[pair, pose] : engine.RelativePoses())
    {
        const Eigen::Matrix3d &Ri = scene.source.truth.views[pair.first].pose.rotation;
        const Eigen::Matrix3d &Rj = scene.source.truth.views[pair.second].pose.rotation;
        const Eigen::Vector3d direction =
            (Ri * (scene.trueCentres.at(pair.second) - scene.trueCentres.at(pair.first))).normalized();
        rotationErrors.push_back(Eigen::AngleAxisd(pose.rotation() * (Rj * Ri.transpose()).transpose()).angle() *
                                 kDegrees);
        directionErrors.push_back(
            std::acos(std::clamp(pose.center().normalized().dot(direction), -1.0, 1.0)) * kDegrees);
    }
    // Every matched pair but the wholly wrong one is posed.
    EXPECT_GE(engine.RelativePoses().size() + 1, scene.matches.pairWise_matches_.size());
    std::sort(rotationErrors.begin(), rotationErrors.end());
    std::sort(directionErrors.begin(), directionErrors.end());
    // Two-view estimates from 0.5 px keypoints, many pairs with little overlap: the median is
    // about 0.19 degrees for the rotations.
    EXPECT_LT(rotationErrors[rotationErrors.size() / 2], 0.3);
    EXPECT_LT(directionErrors[directionErrors.size() / 2], 2.0);

    // Weights and information for the pairs that passed the landmark checks; the information
    // comes from the adjustment.
    EXPECT_FALSE(engine.PairWeights().empty());
    EXPECT_EQ(engine.PairHessians().size(), engine.PairWeights().size());
    int fromAdjustment = 0;
    for (const auto &[pair, information] : engine.PairHessians())
    {
        EXPECT_TRUE(engine.PairWeights().count(pair));
        fromAdjustment += information.producer == 1 ? 1 : 0;
    }
    EXPECT_GT(fromAdjustment, int(engine.PairHessians().size()) / 2);

    // The results are bit-identical for any thread count and from run to run.
    Relative_Pose_Engine single = runOnThreads(scene, 1);
    Relative_Pose_Engine eight = runOnThreads(scene, 8);
    expectIdentical(single, eight, "1 thread against 8");
    expectIdentical(eight, engine, "8 threads against the default run");

    // Without Hessians: the same pairs and weights, no information.
    Relative_Pose_Engine plain;
    testing::internal::CaptureStdout();
    plain.ProcessAllPairs(scene.scene, &scene.matches, &scene.features, false, nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(plain.PairHessians().empty());
    EXPECT_EQ(plain.PairWeights(), engine.PairWeights());
    EXPECT_EQ(plain.RelativePoses().size(), engine.RelativePoses().size());
}

TEST(RelativePoseEngineTest, EdgeCases)
{
    auto scene = smallScene(6, 0);
    Relative_Pose_Engine engine;

    // Empty matches: the bar's header and the timing line, false.
    const mvg::sfm::Matches_Provider none;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(engine.ProcessAllPairs(scene.scene, &none, &scene.features, true, nullptr));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("|----|"), std::string::npos);
    EXPECT_NE(out.find("Relative motion computation took: "), std::string::npos);

    // Cancelled from the start: every pair skipped, the bar still reaches its end.
    CancelledProgress cancelled;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(engine.ProcessAllPairs(scene.scene, &scene.matches, &scene.features, true, &cancelled));
    const std::string bar = testing::internal::GetCapturedStdout();
    // (Ticks of several workers at once may each add a star beyond the 51.)
    EXPECT_GE(std::count(bar.begin(), bar.end(), '*'), 51);
    EXPECT_TRUE(engine.RelativePoses().empty());

    // A requested (q, p) while the matches give (p, q): no entry.
    const Pair first = scene.matches.pairWise_matches_.begin()->first;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(engine.Process({{first.second, first.first}}, scene.scene, &scene.matches, &scene.features, false,
                                nullptr));
    EXPECT_TRUE(engine.Process({first}, scene.scene, &scene.matches, &scene.features, false, nullptr));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(engine.RelativePoses().size(), 1u);

    // Two view pairs on one pose pair: the message, no entry.
    auto shared = scene;
    const Pair second = std::next(shared.matches.pairWise_matches_.begin())->first;
    shared.scene.views.at(second.first)->id_pose = shared.scene.views.at(first.first)->id_pose;
    shared.scene.views.at(second.second)->id_pose = shared.scene.views.at(first.second)->id_pose;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    engine.Process({{shared.scene.views.at(first.first)->id_pose, shared.scene.views.at(first.second)->id_pose}},
                   shared.scene, &shared.matches, &shared.features, false, nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Compute relative pose between more than two view is not supported"),
              std::string::npos);
    EXPECT_TRUE(engine.RelativePoses().empty());
}

TEST(RelativePoseEngineTest, BadFeatureIndexNamesTheViewAndIndex)
{
    auto scene = smallScene(6, 0);
    auto &entry = *scene.matches.pairWise_matches_.begin();
    const auto count = scene.features.feats_per_view.at(entry.first.second).size();
    entry.second.back().j_ = static_cast<mvg::IndexT>(count);
    Relative_Pose_Engine engine;
    testing::internal::CaptureStdout();
    try
    {
        engine.ProcessAllPairs(scene.scene, &scene.matches, &scene.features, false, nullptr);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::out_of_range &error)
    {
        EXPECT_EQ(std::string(error.what()), "view " + std::to_string(entry.first.second) + ": feature index " +
                                                 std::to_string(count) + " is beyond its " + std::to_string(count) +
                                                 " features");
    }
    testing::internal::GetCapturedStdout();
}

TEST(RelativePoseEngineTest, ConsoleBar)
{
    std::ostringstream os;
    mvg::system::C_Progress_display display(0, os, "msg\n");
    display.restart(4);
    EXPECT_EQ(os.str(), "msg\n0%   10   20   30   40   50   60   70   80   90   100%\n"
                        "|----|----|----|----|----|----|----|----|----|----|\n");
    EXPECT_EQ(display.expectedCount(), 4u);
    for (int i = 0; i < 4; ++i)
        ++display;
    const std::string out = os.str();
    EXPECT_EQ(std::count(out.begin(), out.end(), '*'), 51);
    EXPECT_EQ(out.back(), '\n');
}
