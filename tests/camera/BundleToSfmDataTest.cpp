#include "camera/BundleToSfmData.h"

#include "camera/PinholeBrownT2.h"
#include "camera/PinholeRadialK1.h"
#include "camera/Shutter.h"
#include "camera/mvg/cameras/PinholeIntrinsic.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

CameraIntrinsicParameters cameraWith(double focal, bool rolling = false, bool locked = false)
{
    CameraIntrinsicParameters p;
    p.image_size = QSize(400, 300);
    p.camera = std::make_shared<PinholeRadialK1>(400, 300, nullptr, focal, 199.5, 149.5, -0.05);
    if (rolling)
        p.camera->setShutter(new RollingShutter);
    p.camera->setLocked(locked);
    p.camera->updateIntrinsic();
    return p;
}

Pose poseAt(const Eigen::Vector3d &center, double angle)
{
    Pose pose(Eigen::AngleAxisd(angle, Eigen::Vector3d::UnitZ()).toRotationMatrix(), center);
    pose.motion() = Pose::Motion(Eigen::AngleAxisd(0.01, Eigen::Vector3d::UnitY()), Eigen::Vector3d(0.5, 0, 0));
    return pose;
}

// Three views: 10 with a moving telemetry prior and a locked rolling-shutter
// camera, 20 without a prior, 30 whose camera exists nowhere.
struct SmallBundle
{
    Bundle bundle;
    QDir folder{"/data/images"};

    SmallBundle()
    {
        bundle.views[10] = {"/data/images/a.jpg", 10, 100, 1};
        bundle.views[20] = {"/data/images/sub/b.jpg", 20, 101, 2};
        bundle.views[30] = {"/data/images/c.jpg", 30, 102, 3};
        bundle.intrinsics_prior[1] = cameraWith(500, true, true);
        bundle.intrinsics_prior[2] = cameraWith(600);
        bundle.intrinsics[2] = cameraWith(610);
        bundle.poses[100] = poseAt({1, 2, 3}, 0.1);
        bundle.poses[101] = poseAt({4, 5, 6}, 0.2);
        bundle.poses[102] = poseAt({7, 8, 9}, 0.3);
        PosePrior prior(10);
        prior.setPosition(1.1, 2.1, 3.1);
        prior.setPositionPrecision(0.02, 0.02, 0.05);
        prior.setPositionOffset(0.1, 0.2, 0.3);
        prior.motion = Pose::Motion(Eigen::AngleAxisd(0.0, Eigen::Vector3d::UnitX()), Eigen::Vector3d(3, -4, 1));
        prior.sensor_readout_time = 0.02;
        bundle.poses_prior[100] = prior;

        Bundle::Landmark seen;
        seen.position = Eigen::Vector3d(1, 1, 1);
        seen.observations[10] = {Eigen::Vector2d(10.5, 20.25), 7, 2.5f};
        seen.observations[20] = {Eigen::Vector2d(30, 40), 8, 1.0f};
        bundle.landmarks[5] = seen;
        Bundle::Landmark hidden;
        hidden.observations[30] = {Eigen::Vector2d(1, 2), 9, 1.0f};
        bundle.landmarks[6] = hidden;

        bundle.ground_control_points_prior[50].position = Eigen::Vector3d(5, 5, 5);
        bundle.ground_control_points_prior[51].position = Eigen::Vector3d(6, 6, 6);
        bundle.ground_control_points_prior[51].control = true; // a validation point
        bundle.ground_control_points_prior[52].position = Eigen::Vector3d(7, 7, 7);
        Bundle::GroundControlPoint gcp;
        gcp.observations[10] = {Eigen::Vector2d(11, 12), true, false};
        gcp.observations[20] = {Eigen::Vector2d(13, 14), false, false}; // disabled
        bundle.ground_control_points[50] = gcp;
    }
};

} // namespace

TEST(BundleToSfmDataTest, EveryFieldInPlace)
{
    SmallBundle small;
    small.bundle.intrinsics[1] = cameraWith(520); // adjusted, with a global shutter
    mvg::sfm::SfM_Data scene;
    std::set<mvg::IndexT> locked;
    bundleToSfmData(small.folder, small.bundle, nullptr, scene, locked, false, true, true);

    EXPECT_EQ(scene.s_root_path, "/data/images");
    ASSERT_EQ(scene.views.size(), 2u); // view 30 has no camera
    EXPECT_EQ(scene.poses.size(), 2u);
    EXPECT_EQ(scene.intrinsics.size(), 2u);
    const auto &a = *scene.views.at(10);
    EXPECT_EQ(a.s_Img_path, "a.jpg");
    EXPECT_EQ(scene.views.at(20)->s_Img_path, "sub/b.jpg");
    EXPECT_EQ(a.id_pose, 100u);
    EXPECT_EQ(a.id_intrinsic, 1u);
    EXPECT_EQ(a.ui_width, 400u);
    EXPECT_EQ(a.ui_height, 300u);
    EXPECT_EQ(dynamic_cast<const mvg::sfm::ViewPriors *>(scene.views.at(20).get()), nullptr);

    // Adjusted cameras win without usePriorIntrinsics; every scene intrinsic
    // gets its own shutter model of the camera's kind and size.
    EXPECT_EQ(scene.intrinsics.at(1)->getParams()[0], 520);
    EXPECT_EQ(scene.intrinsics.at(2)->getParams()[0], 610);
    EXPECT_TRUE(locked.empty());
    for (const auto &[id, intrinsic] : scene.intrinsics) {
        ASSERT_TRUE(intrinsic->shutter());
        EXPECT_TRUE(dynamic_cast<mvg::cameras::GlobalShutter *>(intrinsic->shutter().get()));
        EXPECT_EQ(intrinsic->shutter()->height(), 300u);
        EXPECT_EQ(intrinsic->getParams()[3], -0.05);
    }
    EXPECT_NE(scene.intrinsics.at(1).get(), small.bundle.intrinsics.at(1).camera->intrinsic().get());

    const mvg::geometry::Pose3 &pose = scene.poses.at(100);
    const Pose &source = small.bundle.poses.at(100);
    EXPECT_EQ(pose.rotation(), source.rotation());
    EXPECT_EQ(pose.center(), source.center());
    EXPECT_EQ(pose.motion().rotation.angle(), 0.01);
    EXPECT_EQ(pose.motion().rotation.axis(), Eigen::Vector3d::UnitY());
    EXPECT_EQ(pose.motion().center, Eigen::Vector3d(0.5, 0, 0));

    // Observations are not checked against the scene: landmark 6 keeps its view without a camera.
    ASSERT_EQ(scene.structure.size(), 2u);
    EXPECT_EQ(scene.structure.at(6).obs.count(30), 1u);
    const mvg::sfm::Landmark &landmark = scene.structure.at(5);
    EXPECT_EQ(landmark.X, Eigen::Vector3d(1, 1, 1));
    EXPECT_EQ(landmark.obs.at(10).x, Eigen::Vector2d(10.5, 20.25));
    EXPECT_EQ(landmark.obs.at(10).id_feat, 7u);
    EXPECT_EQ(landmark.obs.at(10).scale, 2.5f);

    ASSERT_EQ(scene.control_points.size(), 2u); // 51 is a validation point
    EXPECT_EQ(scene.control_points.at(50).X, Eigen::Vector3d(5, 5, 5));
    ASSERT_EQ(scene.control_points.at(50).obs.size(), 1u); // the disabled one is left out
    EXPECT_EQ(scene.control_points.at(50).obs.at(10).x, Eigen::Vector2d(11, 12));
    EXPECT_EQ(scene.control_points.at(50).obs.at(10).id_feat, mvg::UndefinedIndexT);
    EXPECT_TRUE(scene.control_points.at(52).obs.empty());
}

TEST(BundleToSfmDataTest, PriorCamerasFiltersAndLocks)
{
    SmallBundle small;
    small.bundle.intrinsics[1] = cameraWith(520);
    mvg::sfm::SfM_Data scene;
    std::set<mvg::IndexT> locked;
    const std::set<Bundle::Id> filter = {10};
    bundleToSfmData(small.folder, small.bundle, &filter, scene, locked, true, true, true);
    ASSERT_EQ(scene.views.size(), 1u);
    EXPECT_EQ(scene.intrinsics.at(1)->getParams()[0], 500);
    EXPECT_EQ(locked, (std::set<mvg::IndexT>{1}));
    EXPECT_TRUE(dynamic_cast<mvg::cameras::RollingShutter *>(scene.intrinsics.at(1)->shutter().get()));
    ASSERT_EQ(scene.structure.size(), 1u);
    EXPECT_EQ(scene.structure.at(5).obs.size(), 1u); // the observation in view 20 is filtered out

    mvg::sfm::SfM_Data empty;
    const std::set<Bundle::Id> none;
    bundleToSfmData(small.folder, small.bundle, &none, empty, locked, true, true, true);
    EXPECT_TRUE(empty.views.empty());
    EXPECT_TRUE(empty.structure.empty());
    EXPECT_EQ(empty.control_points.size(), 2u);
}

// The telemetry prior: T = 0.02 gives the motion centre 0.01 v and weight
// 0.001; a readout time that is 0, negative or NaN, or a prior at rest, gives
// no motion prior; a missing precision switches the centre prior off but keeps
// its values.
TEST(BundleToSfmDataTest, ViewPriorsOfTelemetry)
{
    SmallBundle small;
    mvg::sfm::SfM_Data scene;
    std::set<mvg::IndexT> locked;
    bundleToSfmData(small.folder, small.bundle, nullptr, scene, locked, false, false, false);
    const auto *priors = dynamic_cast<const mvg::sfm::ViewPriors *>(scene.views.at(10).get());
    ASSERT_TRUE(priors);
    EXPECT_TRUE(priors->use_pose_center_prior);
    EXPECT_EQ(priors->pose_center, Eigen::Vector3d(1.1, 2.1, 3.1));
    EXPECT_EQ(priors->center_weight, Eigen::Vector3d(0.02, 0.02, 0.05));
    EXPECT_TRUE(priors->use_motion_prior);
    EXPECT_LT((priors->motion_center - Eigen::Vector3d(0.03, -0.04, 0.01)).norm(), 1e-15);
    EXPECT_LT((priors->motion_center_weight - Eigen::Vector3d::Constant(0.001)).norm(), 1e-18);
    const PosePrior &prior = small.bundle.poses_prior.at(100);
    const Pose inverse = prior.offsetPose().inverse();
    EXPECT_EQ(priors->sensor_offset.center(), inverse.center());
    EXPECT_EQ(priors->sensor_offset.rotation(), inverse.rotation());
    EXPECT_TRUE(scene.structure.empty());
    EXPECT_TRUE(scene.control_points.empty());

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double readout;
        Eigen::Vector3d velocity;
        Eigen::Vector3d precision;
        bool motionPrior;
        bool centerPrior;
    };
    const Case cases[] = {
        {0.02, {3, -4, 1}, {0.02, 0.02, 0.05}, true, true},
        {0.0, {3, -4, 1}, {0.02, 0.02, 0.05}, false, true},
        {-0.02, {3, -4, 1}, {0.02, 0.02, 0.05}, false, true},
        {nan, {3, -4, 1}, {0.02, 0.02, 0.05}, false, true},
        {0.02, {0, 0, 0}, {0.02, 0.02, 0.05}, false, true},
        {0.02, {3, -4, 1}, {0.02, 0.0, 0.05}, true, false},
        {0.02, {3, -4, 1}, {0.02, nan, 0.05}, true, false},
    };
    for (const Case &c : cases) {
        PosePrior p = prior;
        p.sensor_readout_time = c.readout;
        p.motion.center = c.velocity;
        p.position_precision = c.precision;
        const mvg::sfm::ViewPriors v = viewPriorsOf(p);
        EXPECT_EQ(v.use_motion_prior, c.motionPrior) << c.readout << " " << c.velocity.transpose();
        EXPECT_EQ(v.use_pose_center_prior, c.centerPrior) << c.precision.transpose();
        EXPECT_EQ(v.pose_center, p.position);
        if (!c.motionPrior) {
            EXPECT_EQ(v.motion_center, Eigen::Vector3d::Zero());
            EXPECT_EQ(v.motion_center_weight, Eigen::Vector3d::Ones());
        }
    }
}

// Ids that do not fit the scene's 32-bit keys are refused before anything is
// written, naming the record; keeping their low bits would merge records.
TEST(BundleToSfmDataTest, RefusesIdsBeyondThirtyTwoBits)
{
    const Bundle::Id big = (Bundle::Id(1) << 32) + 10;
    struct Case
    {
        const char *what;
        std::function<void(Bundle &)> spoil;
    };
    const Case cases[] = {
        {"View id 4294967306", [&](Bundle &b) { b.views[big] = {"/data/images/d.jpg", big, 100, 1}; }},
        {"Pose id 4294967306", [&](Bundle &b) { b.views.at(10).id_pose = big; }},
        {"Tie point id 4294967306", [&](Bundle &b) { b.landmarks[big] = b.landmarks.at(5); }},
        {"Ground control point id 4294967295",
         [&](Bundle &b) { b.ground_control_points_prior[mvg::UndefinedIndexT].position = Eigen::Vector3d::Zero(); }},
    };
    for (const Case &c : cases) {
        SmallBundle small;
        c.spoil(small.bundle);
        mvg::sfm::SfM_Data scene;
        std::set<mvg::IndexT> locked;
        try {
            bundleToSfmData(small.folder, small.bundle, nullptr, scene, locked, false, true, true);
            ADD_FAILURE() << "no error for " << c.what;
        } catch (const std::invalid_argument &e) {
            EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
        }
        EXPECT_TRUE(scene.views.empty() && scene.s_root_path.empty()) << c.what;
    }
}
