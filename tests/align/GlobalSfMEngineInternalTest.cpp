#include "align/global/GlobalSfMEngineInternal.h"
#include "camera/mvg/cameras/PinholeIntrinsic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace mvg::sfm;

namespace {

struct StoppableProgress : mvg::system::C_Progress
{
    bool stop = false;
    bool isCanceled() const override { return stop; }
};

} // namespace

TEST(GlobalSfMEngineInternalTest, IterationCallbackCountsAndAborts)
{
    StoppableProgress progress;
    progress.restart(25);
    BA_Iteration_Callback callback(&progress);
    const ceres::IterationSummary summary;
    EXPECT_EQ(callback(summary), ceres::SOLVER_CONTINUE);
    EXPECT_EQ(callback(summary), ceres::SOLVER_CONTINUE);
    EXPECT_EQ(progress.count(), 2u);
    progress.stop = true;
    EXPECT_EQ(callback(summary), ceres::SOLVER_ABORT);
    EXPECT_EQ(progress.count(), 2u);
}

TEST(GlobalSfMEngineInternalTest, PoseMotionTest)
{
    using mvg::geometry::Motion;
    using mvg::geometry::Pose3;
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    EXPECT_FALSE(IsPoseMoving(Pose3()));
    // Another axis with angle 0 is a motion by this test (the axis must be (1, 0, 0)).
    EXPECT_TRUE(IsPoseMoving(Pose3(I, {0, 0, 0}, Motion(Eigen::AngleAxisd(0.0, Eigen::Vector3d::UnitY()), {0, 0, 0}))));
    EXPECT_TRUE(IsPoseMoving(Pose3(I, {0, 0, 0}, Motion(Eigen::AngleAxisd(1e-9, Eigen::Vector3d::UnitX()), {0, 0, 0}))));
    EXPECT_TRUE(IsPoseMoving(Pose3(I, {0, 0, 0}, Motion(Eigen::AngleAxisd(0.0, Eigen::Vector3d::UnitX()), {0, 1e-12, 0}))));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(IsPoseMoving(Pose3(I, {0, 0, 0}, Motion(Eigen::AngleAxisd(nan, Eigen::Vector3d::UnitX()), {0, 0, 0}))));
    EXPECT_TRUE(IsPoseMoving(Pose3(I, {0, 0, 0}, Motion(Eigen::AngleAxisd(0.0, Eigen::Vector3d::UnitX()), {nan, 0, 0}))));
}

TEST(GlobalSfMEngineInternalTest, TracksToStructure)
{
    Features_Provider features;
    for (mvg::IndexT v = 0; v < 3; ++v)
        for (int f = 0; f < 4; ++f)
            features.feats_per_view[v].emplace_back(float(10 * v + f), float(f), 1.5f + float(f), 0.0f);
    mvg::matching::PairWiseMatches matches;
    matches[{0, 1}] = {{0, 1}, {2, 2}};
    matches[{1, 2}] = {{1, 3}, {2, 0}, {2, 1}}; // (1,2) with view 2 twice: dropped
    Landmarks structure;
    structure[9] = Landmark(); // replaced
    const auto tracks = TracksToStructure(matches, features, structure);
    ASSERT_EQ(tracks.size(), 1u);
    ASSERT_EQ(structure.size(), 1u);
    const Observations &obs = structure.at(0).obs;
    ASSERT_EQ(obs.size(), 3u);
    EXPECT_EQ(obs.at(0).id_feat, 0u);
    EXPECT_EQ(obs.at(1).id_feat, 1u);
    EXPECT_EQ(obs.at(2).id_feat, 3u);
    EXPECT_EQ(obs.at(2).x, Eigen::Vector2d(23.0, 3.0));
    EXPECT_EQ(obs.at(2).scale, 4.5f);

    matches[{0, 2}] = {{0, 4}}; // index 4 of 4 features
    EXPECT_THROW(TracksToStructure(matches, features, structure), std::out_of_range);
    try
    {
        TracksToStructure(matches, features, structure);
    }
    catch (const std::out_of_range &error)
    {
        EXPECT_STREQ(error.what(), "view 2: feature index 4 is beyond its 4 features");
    }
}

TEST(GlobalSfMEngineInternalTest, RelativeRotationsAndResiduals)
{
    using mvg::Pair;
    const Eigen::Matrix3d Rz = Eigen::AngleAxisd(0.1, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    const std::map<Pair, mvg::geometry::Pose3> poses{{{0, 1}, mvg::geometry::Pose3(Rz, {1, 0, 0})},
                                                     {{2, 1}, mvg::geometry::Pose3()}};
    const std::map<Pair, double> weights{{{0, 1}, 2.5}};
    const auto plain = RelativeRotationsOf(poses, weights, false);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].weight, 1.0f);
    const auto weighted = RelativeRotationsOf(poses, weights, true);
    EXPECT_EQ(weighted[0].weight, 2.5f);
    EXPECT_EQ(weighted[1].weight, 1.0f); // no weight for the pair
    EXPECT_EQ(weighted[1].i, 2u);
    EXPECT_EQ(weighted[0].Rij, Rz);

    // Globals: R_0 = I, R_1 = Rz exactly, R_2 off by 2 degrees from R_1; pose 3 missing.
    const Eigen::Matrix3d off = Eigen::AngleAxisd(2.0 * M_PI / 180.0, Eigen::Vector3d::UnitX()).toRotationMatrix();
    const std::map<mvg::IndexT, Eigen::Matrix3d> globals{{0, Eigen::Matrix3d::Identity()}, {1, Rz}, {2, off * Rz}};
    auto relatives = weighted;
    relatives.emplace_back(1, 3);
    std::map<Pair, double> residuals{{{5, 6}, 9.0}};
    const auto list = RotationResiduals(relatives, globals, {}, residuals);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NEAR(list[0], 0.0f, 1e-4);
    EXPECT_NEAR(list[1], 2.0f, 1e-4);
    EXPECT_EQ(residuals.size(), 3u);
    EXPECT_NEAR(residuals.at({1, 2}), 2.0, 1e-9);
    // A kept-pair set admits only its pairs (either order).
    std::map<Pair, double> kept;
    RotationResiduals(relatives, globals, {{1, 0}}, kept);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept.count({0, 1}));
}

// Two posed views 1 m apart see 20 points; one match is shifted along the epipolar line (kept),
// one across it by 30 px (dropped). A pair with an unposed view is dropped whole.
TEST(GlobalSfMEngineInternalTest, EpipolarConsistentMatches)
{
    SfM_Data scene;
    scene.intrinsics[0] = std::make_shared<mvg::cameras::Pinhole_Intrinsic>(1000, 1000, 800.0, 500.0, 500.0);
    for (mvg::IndexT v = 0; v < 3; ++v)
        scene.views[v] = std::make_shared<View>("v", v, 0, v, 1000, 1000);
    scene.poses[0] = mvg::geometry::Pose3(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
    scene.poses[1] = mvg::geometry::Pose3(Eigen::Matrix3d::Identity(), Eigen::Vector3d(1.0, 0.0, 0.0));
    Features_Provider features;
    mvg::matching::PairWiseMatches matches;
    for (int k = 0; k < 20; ++k)
    {
        const Eigen::Vector3d X(0.1 * k - 1.0, 0.07 * k - 0.5, 8.0 + 0.1 * k);
        for (mvg::IndexT v = 0; v < 3; ++v)
        {
            const mvg::geometry::Pose3 &pose = scene.poses.count(v) ? scene.poses[v] : scene.poses[0];
            const Eigen::Vector2d x = scene.intrinsics[0]->project(pose, X);
            features.feats_per_view[v].emplace_back(float(x.x()), float(x.y()), 1.0f, 0.0f);
        }
        matches[{0, 1}].emplace_back(k, k);
        matches[{1, 2}].emplace_back(k, k);
    }
    PointFeatures &second = features.feats_per_view[1];
    second[3] = {second[3].x() + 40.0f, second[3].y(), 1.0f, 0.0f};
    second[5] = {second[5].x(), second[5].y() + 30.0f, 1.0f, 0.0f};

    const auto kept = EpipolarConsistentMatches(scene, features, matches, 4.0, 16.0);
    ASSERT_EQ(kept.size(), 1u);
    const auto &list = kept.at({0, 1});
    EXPECT_EQ(list.size(), 19u);
    EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](const auto &m) { return m.i_ == 5; }));

    matches[{1, 2}].emplace_back(0, 20); // beyond view 2's 20 features, in a dropped pair
    EXPECT_THROW(EpipolarConsistentMatches(scene, features, matches, 4.0, 16.0), std::out_of_range);
}
