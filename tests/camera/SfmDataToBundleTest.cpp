#include "camera/SfmDataToBundle.h"

#include "camera/BundleToSfmData.h"
#include "camera/Pinhole.h"
#include "camera/PinholeBrownT2.h"
#include "camera/PinholeFisheye.h"
#include "camera/PinholeRadialK1.h"
#include "camera/PinholeRadialK3.h"
#include "camera/Shutter.h"
#include "camera/SphericalCamera.h"
#include "camera/mvg/cameras/Shutter.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

namespace {

using CameraFactory = std::function<CameraModel *()>;

struct ModelCase
{
    const char *name;
    CameraFactory make;
};

const std::vector<ModelCase> &everyModel()
{
    static const std::vector<ModelCase> models = {
        {"Pinhole", [] { return new Pinhole(400, 300, nullptr, 500, 199.5, 149.5); }},
        {"PinholeRadialK1", [] { return new PinholeRadialK1(400, 300, nullptr, 500, 199.5, 149.5, -0.05); }},
        {"PinholeRadialK3",
         [] { return new PinholeRadialK3(400, 300, nullptr, 500, 199.5, 149.5, -0.05, 0.01, -0.001); }},
        {"PinholeBrownT2",
         [] { return new PinholeBrownT2(400, 300, nullptr, 500, 199.5, 149.5, -0.05, 0.01, -0.001, 1e-4, -2e-4); }},
        {"PinholeFisheye",
         [] { return new PinholeFisheye(400, 300, nullptr, 500, 199.5, 149.5, 0.01, -0.002, 1e-4, -1e-5); }},
        {"SphericalCamera", [] { return new SphericalCamera(400, 300); }},
    };
    return models;
}

CameraIntrinsicParameters record(CameraModel *camera, bool rolling, bool locked, bool build = true)
{
    CameraIntrinsicParameters p;
    p.camera_make = "Make";
    p.camera_model = "Model";
    p.lens_make = "Lens make";
    p.lens_model = "Lens model";
    p.focal_length = 8.8;
    p.digital_zoom_ratio = 1.5;
    p.image_size = QSize(400, 300);
    p.camera.reset(camera);
    if (rolling)
        p.camera->setShutter(new RollingShutter);
    p.camera->setLocked(locked);
    if (build)
        p.camera->updateIntrinsic();
    return p;
}

Pose movingPose(double x)
{
    Pose pose(Eigen::AngleAxisd(0.2 * x, Eigen::Vector3d(0.3, 0.4, 0.5).normalized()).toRotationMatrix(),
              Eigen::Vector3d(x, 2.0 * x, 30.0));
    pose.motion() = Pose::Motion(Eigen::AngleAxisd(0.01 * x, Eigen::Vector3d::UnitY()), Eigen::Vector3d(x, 0, -1));
    return pose;
}

void expectSamePose(const Pose &a, const Pose &b)
{
    EXPECT_EQ(a.rotation(), b.rotation());
    EXPECT_EQ(a.center(), b.center());
    EXPECT_EQ(a.motion().rotation.angle(), b.motion().rotation.angle());
    EXPECT_EQ(a.motion().rotation.axis(), b.motion().rotation.axis());
    EXPECT_EQ(a.motion().center, b.motion().center);
}

// Views 1 and 2 on intrinsic 7 (adjusted, locked) and view 3 on intrinsic 8
// (prior only); poses with motion and priors; tie points and GCPs.
std::unique_ptr<Bundle> sceneBundle(const CameraFactory &make, bool rolling)
{
    auto bundle = std::make_unique<Bundle>();
    for (Bundle::Id v = 1; v <= 3; ++v) {
        bundle->views[v] = {QString("/images/%1.jpg").arg(v), v, 100 + v, v < 3 ? 7u : 8u};
        bundle->poses[100 + v] = movingPose(double(v));
        PosePrior prior(v);
        prior.setPosition(double(v), 2.0 * v, 31.0);
        prior.setPositionPrecision(0.05, 0.05, 0.1);
        prior.motion = Pose::Motion(Eigen::AngleAxisd(0.0, Eigen::Vector3d::UnitX()), Eigen::Vector3d(3, 0, 0));
        prior.sensor_readout_time = 0.03;
        bundle->poses_prior[100 + v] = prior;
    }
    bundle->intrinsics[7] = record(make(), rolling, true);
    bundle->intrinsics_prior[7] = record(make(), false, false);
    bundle->intrinsics_prior[8] = record(make(), rolling, true);
    Bundle::Landmark kept;
    kept.position = Eigen::Vector3d(1, 2, 3);
    kept.color = {{10, 20, 30}};
    kept.observations[1] = {Eigen::Vector2d(10, 20), 5, 1.5f};
    kept.observations[2] = {Eigen::Vector2d(30, 40), 6, 2.0f};
    bundle->landmarks[40] = kept;
    Bundle::Landmark dropped;
    dropped.observations[1] = {Eigen::Vector2d(1, 2), 9, 1.0f};
    bundle->landmarks[41] = dropped;
    bundle->ground_control_points_prior[60].position = Eigen::Vector3d(5, 6, 7);
    bundle->ground_control_points_prior[60].name = "GCP";
    bundle->ground_control_points[60].position = Eigen::Vector3d(5.1, 6.1, 7.1);
    bundle->ground_control_points[60].observations[1] = {Eigen::Vector2d(11, 12), true, false};
    bundle->local = true;
    return bundle;
}

mvg::sfm::SfM_Data toScene(const Bundle &bundle)
{
    mvg::sfm::SfM_Data scene;
    std::set<mvg::IndexT> locked;
    bundleToSfmData(QDir("/images"), bundle, nullptr, scene, locked, false, true, true);
    return scene;
}

} // namespace

// Every camera model, with a rolling and a global shutter: what the scene
// changes comes back, what it does not change stays exactly.
TEST(SfmDataToBundleTest, RoundTripOverEveryCameraModelShutterAndMotion)
{
    for (const ModelCase &model : everyModel()) {
        for (const bool rolling : {false, true}) {
            SCOPED_TRACE(std::string(model.name) + (rolling ? " rolling" : " global"));
            auto bundle = sceneBundle(model.make, rolling);
            const std::unique_ptr<Bundle> before(bundle->clone(true, true));
            mvg::sfm::SfM_Data scene = toScene(*bundle);

            // Unchanged scene: the bundle keeps its values.
            SfmDataToBundle(scene, *bundle);
            EXPECT_TRUE(cameraModelsEqual(bundle->intrinsics.at(7).camera.get(),
                                          before->intrinsics.at(7).camera.get()));
            for (const auto &[id, pose] : before->poses)
                expectSamePose(bundle->poses.at(id), pose);

            // The adjusted scene: new parameters, flipped shutter, moved poses.
            std::vector<double> params = scene.intrinsics.at(7)->getParams();
            for (double &p : params)
                p *= 1.01;
            ASSERT_TRUE(scene.intrinsics.at(7)->updateFromParams(params));
            const auto w = scene.intrinsics.at(7)->w(), h = scene.intrinsics.at(7)->h();
            if (rolling)
                scene.intrinsics.at(7)->setShutter(std::make_shared<mvg::cameras::GlobalShutter>(w, h));
            else
                scene.intrinsics.at(7)->setShutter(std::make_shared<mvg::cameras::RollingShutter>(w, h));
            const Pose moved = movingPose(4.5);
            scene.poses.at(102) = mvg::geometry::Pose3(
                moved.rotation(), moved.center(),
                mvg::geometry::Motion(moved.motion().rotation, moved.motion().center));
            SfmDataToBundle(scene, *bundle);

            const CameraModel &camera = *bundle->intrinsics.at(7).camera;
            ASSERT_TRUE(camera.intrinsic());
            EXPECT_EQ(camera.intrinsic()->getParams(), params);
            EXPECT_EQ(dynamic_cast<const RollingShutter *>(camera.shutter()) != nullptr, !rolling);
            EXPECT_TRUE(camera.locked());
            expectSamePose(bundle->poses.at(102), moved);

            // Intrinsic 8 was only a prior: a copy of the prior record, unlocked.
            const CameraIntrinsicParameters &created = bundle->intrinsics.at(8);
            const CameraIntrinsicParameters &prior = bundle->intrinsics_prior.at(8);
            EXPECT_EQ(created.camera_make, prior.camera_make);
            EXPECT_EQ(created.lens_model, prior.lens_model);
            EXPECT_EQ(created.focal_length, prior.focal_length);
            EXPECT_EQ(created.digital_zoom_ratio, prior.digital_zoom_ratio);
            EXPECT_EQ(created.image_size, prior.image_size);
            ASSERT_TRUE(created.camera && created.camera != prior.camera);
            EXPECT_FALSE(created.camera->locked());
            EXPECT_TRUE(prior.camera->locked());
            EXPECT_EQ(dynamic_cast<const RollingShutter *>(created.camera->shutter()) != nullptr, rolling);
            EXPECT_EQ(created.camera->intrinsic()->getParams(), prior.camera->intrinsic()->getParams());

            // What the conversion must not touch.
            EXPECT_EQ(bundle->views.size(), before->views.size());
            EXPECT_EQ(bundle->poses_prior.size(), 3u);
            EXPECT_EQ(bundle->poses_prior.at(101).position, before->poses_prior.at(101).position);
            EXPECT_EQ(bundle->ground_control_points.at(60).position, Eigen::Vector3d(5.1, 6.1, 7.1));
            EXPECT_EQ(bundle->ground_control_points.at(60).observations.size(), 1u);
            EXPECT_EQ(bundle->ground_control_points_prior.at(60).name, "GCP");
            EXPECT_TRUE(bundle->local);
            EXPECT_TRUE(cameraModelsEqual(bundle->intrinsics_prior.at(7).camera.get(),
                                          before->intrinsics_prior.at(7).camera.get()));
        }
    }
}

TEST(SfmDataToBundleTest, PosesAndTiePointsBecomeExactlyTheScenes)
{
    auto bundle = sceneBundle(everyModel()[1].make, false);
    mvg::sfm::SfM_Data scene = toScene(*bundle);
    scene.poses.erase(103); // not estimated
    scene.structure.erase(41);
    mvg::sfm::Landmark fresh;
    fresh.X = Eigen::Vector3d(9, 8, 7);
    fresh.obs[3] = mvg::sfm::Observation(Eigen::Vector2d(5, 6), std::numeric_limits<mvg::IndexT>::max(), 3.0f);
    scene.structure[42] = fresh;
    scene.structure.at(40).X = Eigen::Vector3d(1.5, 2.5, 3.5);
    scene.structure.at(40).obs.erase(2);

    SfmDataToBundle(scene, *bundle);

    EXPECT_EQ(bundle->poses.count(103), 0u);
    EXPECT_FALSE(bundle->isViewOriented(3));
    EXPECT_EQ(bundle->poses_prior.count(103), 1u);
    ASSERT_EQ(bundle->landmarks.size(), 2u);
    const Bundle::Landmark &kept = bundle->landmarks.at(40);
    EXPECT_EQ(kept.color, (std::array<std::uint8_t, 3>{{10, 20, 30}}));
    EXPECT_EQ(kept.position, Eigen::Vector3d(1.5, 2.5, 3.5));
    ASSERT_EQ(kept.observations.size(), 1u);
    EXPECT_EQ(kept.observations.at(1).id_feature, 5u);
    EXPECT_EQ(kept.observations.at(1).scale, 1.5f);
    const Bundle::Landmark &created = bundle->landmarks.at(42);
    EXPECT_EQ(created.color, (std::array<std::uint8_t, 3>{{0, 0, 0}}));
    EXPECT_EQ(created.observations.at(3).id_feature, 4294967295u);
    EXPECT_EQ(created.observations.at(3).position, Eigen::Vector2d(5, 6));
}

TEST(SfmDataToBundleTest, EmptySceneEmptiesPosesAndTiePointsOnly)
{
    auto bundle = sceneBundle(everyModel()[0].make, true);
    const std::unique_ptr<Bundle> before(bundle->clone(true, true));
    SfmDataToBundle(mvg::sfm::SfM_Data(), *bundle);
    EXPECT_TRUE(bundle->poses.empty());
    EXPECT_TRUE(bundle->landmarks.empty());
    EXPECT_EQ(bundle->intrinsics.size(), 1u);
    EXPECT_TRUE(cameraModelsEqual(bundle->intrinsics.at(7).camera.get(), before->intrinsics.at(7).camera.get()));
    EXPECT_EQ(bundle->poses_prior.size(), 3u);
}

// A camera whose intrinsic was never built used to crash the forward
// conversion; both directions now build it.
TEST(SfmDataToBundleTest, CamerasWithoutABuiltIntrinsicConvertBothWays)
{
    for (const ModelCase &model : everyModel()) {
        SCOPED_TRACE(model.name);
        Bundle bundle;
        bundle.views[1] = {"/images/1.jpg", 1, 1, 7};
        bundle.poses[1] = movingPose(1.0);
        bundle.intrinsics_prior[7] = record(model.make(), true, false, false);
        ASSERT_FALSE(bundle.intrinsics_prior.at(7).camera->intrinsic());
        const mvg::sfm::SfM_Data scene = toScene(bundle);
        ASSERT_EQ(scene.intrinsics.count(7), 1u);
        EXPECT_TRUE(dynamic_cast<mvg::cameras::RollingShutter *>(scene.intrinsics.at(7)->shutter().get()));
        EXPECT_FALSE(bundle.intrinsics_prior.at(7).camera->intrinsic()); // the bundle is not changed

        SfmDataToBundle(scene, bundle);
        const CameraModel &camera = *bundle.intrinsics.at(7).camera;
        ASSERT_TRUE(camera.intrinsic());
        EXPECT_EQ(camera.intrinsic()->getParams(), scene.intrinsics.at(7)->getParams());
    }
}
