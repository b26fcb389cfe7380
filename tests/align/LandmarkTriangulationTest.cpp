#include "align/LandmarkTriangulation.h"

#include "camera/Pinhole.h"
#include "camera/Shutter.h"

#include <Eigen/Geometry>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <gtest/gtest.h>

namespace {

// Cameras on a line at height 10 looking down (-z) at the ground near the origin.
void makeBundle(Bundle &bundle, int views, bool rolling = false)
{
    CameraIntrinsicParameters p;
    p.image_size = QSize(800, 600);
    p.camera = std::make_shared<Pinhole>(800, 600, nullptr, 700.0, 399.5, 299.5);
    if (rolling)
        p.camera->setShutter(new RollingShutter);
    p.camera->updateIntrinsic();
    bundle.intrinsics[1] = p;
    const Eigen::Matrix3d down = Eigen::AngleAxisd(M_PI, Eigen::Vector3d::UnitX()).toRotationMatrix();
    for (Bundle::Id id = 1; id <= static_cast<Bundle::Id>(views); ++id) {
        bundle.views[id] = Bundle::View{QString("v%1.jpg").arg(id), id, id, 1};
        bundle.poses[id] = Pose(down, Eigen::Vector3d(2.0 * id - 4.0, 0.3 * id, 10.0));
    }
}

Eigen::Vector2d pixelOf(const Bundle &bundle, Bundle::Id view, const Eigen::Vector3d &point, double time = 0.0)
{
    const CameraModel &camera = *bundle.intrinsics.at(1).camera;
    const Eigen::Matrix<double, 3, 4> m = bundle.poses.at(view).asMatrixAt(time);
    return camera.project(m * point.homogeneous());
}

Bundle::GroundControlPoint observe(const Bundle &bundle, const Eigen::Vector3d &point)
{
    Bundle::GroundControlPoint record;
    for (const auto &entry : bundle.views)
        record.observations[entry.first].position = pixelOf(bundle, entry.first, point);
    return record;
}

TEST(TriangulateLandmarks, IntersectsRaysAtTruth)
{
    const Eigen::Vector3d truth(0.7, -1.2, 0.4);
    struct Case
    {
        std::string name;
        int views;
        double noise; // pixels
        double tolerance;
    };
    for (const Case &c : {Case{"two exact rays", 2, 0.0, 1e-6}, Case{"five exact rays", 5, 0.0, 1e-6},
                          Case{"eight noisy rays", 8, 0.5, 0.05}}) {
        SCOPED_TRACE(c.name);
        Bundle bundle;
        makeBundle(bundle, c.views);
        Bundle::GroundControlPoint record = observe(bundle, truth);
        std::mt19937 generator(3);
        std::normal_distribution<double> gauss(0.0, c.noise > 0.0 ? c.noise : 1.0);
        if (c.noise > 0.0)
            for (auto &entry : record.observations)
                entry.second.position += Eigen::Vector2d(gauss(generator), gauss(generator));
        ASSERT_TRUE(triangulateLandmarks(bundle, record));
        EXPECT_LT((record.position - truth).norm(), c.tolerance);
    }
}

TEST(TriangulateLandmarks, FailuresGiveNaN)
{
    const Eigen::Vector3d truth(0.5, 0.5, 0.0);
    struct Case
    {
        std::string name;
        std::function<void(Bundle &, Bundle::GroundControlPoint &)> spoil;
    };
    const std::vector<Case> cases = {
        {"one observation", [](Bundle &, Bundle::GroundControlPoint &r) { r.observations.erase(2); }},
        {"other disabled",
         [](Bundle &, Bundle::GroundControlPoint &r) { r.observations[2].enabled = false; }},
        {"other view without pose", [](Bundle &b, Bundle::GroundControlPoint &) { b.poses.erase(2); }},
        {"no observations", [](Bundle &, Bundle::GroundControlPoint &r) { r.observations.clear(); }},
        {"point behind one camera",
         [](Bundle &b, Bundle::GroundControlPoint &) {
             // Camera 2 turned to look up: the point seen by the others lies behind it.
             b.poses[2] = Pose(Eigen::Matrix3d::Identity(), b.poses[2].center());
         }},
        {"parallel rays",
         [](Bundle &b, Bundle::GroundControlPoint &r) {
             r.observations[1].position = Eigen::Vector2d(399.5, 299.5);
             r.observations[2].position = Eigen::Vector2d(399.5, 299.5);
             (void)b;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bundle bundle;
        makeBundle(bundle, 2);
        Bundle::GroundControlPoint record = observe(bundle, truth);
        c.spoil(bundle, record);
        EXPECT_FALSE(triangulateLandmarks(bundle, record));
        EXPECT_TRUE(std::isnan(record.position.x()) && std::isnan(record.position.y()) &&
                    std::isnan(record.position.z()));
    }
}

TEST(TriangulateLandmarks, DisabledObservationTakesNoPart)
{
    const Eigen::Vector3d truth(0.2, 0.1, 1.0);
    Bundle bundle;
    makeBundle(bundle, 4);
    Bundle::GroundControlPoint record = observe(bundle, truth);
    record.observations[3].position += Eigen::Vector2d(80.0, -60.0); // a wrong mark, disabled
    record.observations[3].enabled = false;
    ASSERT_TRUE(triangulateLandmarks(bundle, record));
    EXPECT_LT((record.position - truth).norm(), 1e-6);
}

TEST(TriangulateLandmarks, RollingShutterUsesRowTime)
{
    // Fast-moving cameras: observations are taken at the pose of each pixel's row.
    const Eigen::Vector3d truth(1.0, 2.0, 0.0);
    Bundle bundle;
    makeBundle(bundle, 3, true);
    for (auto &entry : bundle.poses)
        entry.second.motion() = Pose::Motion(Eigen::AngleAxisd(0.02, Eigen::Vector3d::UnitY()),
                                             Eigen::Vector3d(0.8, 0.0, 0.0));
    const AbstractShutter &shutter = *bundle.intrinsics.at(1).camera->shutter();
    Bundle::GroundControlPoint record;
    for (const auto &entry : bundle.views) {
        // Fixed point of pixel -> row time -> projection.
        Eigen::Vector2d pixel = pixelOf(bundle, entry.first, truth);
        for (int k = 0; k < 30; ++k)
            pixel = pixelOf(bundle, entry.first, truth, shutter.timeAtPixel(pixel, 800, 600));
        record.observations[entry.first].position = pixel;
    }
    ASSERT_TRUE(triangulateLandmarks(bundle, record));
    EXPECT_LT((record.position - truth).norm(), 1e-4);
}

} // namespace
