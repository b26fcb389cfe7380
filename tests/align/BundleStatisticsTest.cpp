#include "align/BundleStatistics.h"

#include "camera/Bundle.h"
#include "camera/PinholeRadialK1.h"
#include "camera/Shutter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Views 1 to 3 oriented (3 with a moving rolling-shutter pose), view 4 without
// a pose; priors of known distance from the centres.
void fillKnownBundle(Bundle &bundle)
{
    CameraIntrinsicParameters global;
    global.camera = std::make_shared<PinholeRadialK1>(1000, 800, nullptr, 900, 499.5, 399.5, -0.02);
    global.camera->updateIntrinsic();
    CameraIntrinsicParameters rolling = global;
    rolling.camera->setShutter(new RollingShutter);
    rolling.camera->updateIntrinsic();
    bundle.intrinsics[1] = global;
    bundle.intrinsics[2] = rolling;
    const Eigen::Matrix3d down = Eigen::Vector3d(1, -1, -1).asDiagonal(); // looking down
    for (Bundle::Id v = 1; v <= 4; ++v) {
        bundle.views[v] = {QString("%1.jpg").arg(v), v, 10 + v, v == 3 ? 2u : 1u};
        if (v == 4)
            continue;
        Pose pose(down, Eigen::Vector3d(double(v) * 5.0, 0.0, 50.0));
        if (v == 3)
            pose.motion() = Pose::Motion(Eigen::AngleAxisd(0.002, Eigen::Vector3d::UnitY()),
                                         Eigen::Vector3d(0.3, 0.0, 0.0));
        bundle.poses[10 + v] = pose;
    }
    // Prior distances 1, 2 and 3; view 4's prior has no pose, a NaN prior is left out.
    const double distances[] = {1.0, 2.0, 3.0};
    for (Bundle::Id v = 1; v <= 3; ++v) {
        PosePrior prior(v);
        prior.position = bundle.poses.at(10 + v).center() + Eigen::Vector3d(0, distances[v - 1], 0);
        bundle.poses_prior[10 + v] = prior;
    }
    PosePrior none(4);
    none.position = Eigen::Vector3d::Constant(std::numeric_limits<double>::quiet_NaN());
    bundle.poses_prior[14] = none;
}

void observe(Bundle &bundle, Bundle::Landmark &landmark, Bundle::Id view, const Eigen::Vector2d &offset)
{
    const Bundle::View &record = bundle.views.at(view);
    Eigen::Vector2d pixel(100, 100);
    if (bundle.poses.count(record.id_pose))
        pixel = bundle.intrinsics.at(record.id_intrinsic)
                    .camera->projectWorldPoint(bundle.poses.at(record.id_pose), landmark.position);
    landmark.observations[view].position = pixel + offset;
}

} // namespace

TEST(BundleStatistics, KnownErrorsTrackLengthsAndTelemetryResiduals)
{
    Bundle bundle;
    fillKnownBundle(bundle);
    Bundle::Landmark a;
    a.position = Eigen::Vector3d(10, 1, 0);
    observe(bundle, a, 1, Eigen::Vector2d(3, 0)); // 3 px
    observe(bundle, a, 2, Eigen::Vector2d(0, 0)); // 0 px
    observe(bundle, a, 4, Eigen::Vector2d(50, 50)); // view without a pose: left out
    bundle.landmarks[1] = a;
    Bundle::Landmark b;
    b.position = Eigen::Vector3d(12, -2, 1);
    observe(bundle, b, 2, Eigen::Vector2d(0, 1)); // 1 px
    observe(bundle, b, 3, Eigen::Vector2d(0.6, 0.8)); // 1 px, rolling shutter in motion
    observe(bundle, b, 1, Eigen::Vector2d(0, 0)); // 0 px
    bundle.landmarks[2] = b;
    Bundle::Landmark unseen;
    observe(bundle, unseen, 4, Eigen::Vector2d(0, 0));
    bundle.landmarks[3] = unseen;

    const BundleStatistics s = computeBundleStatistics(bundle);
    EXPECT_EQ(s.orientedViews, 3u);
    EXPECT_EQ(s.tiePoints, 2u);
    EXPECT_EQ(s.observations, 5u);
    EXPECT_DOUBLE_EQ(s.meanTrackLength, 2.5);
    // Per tie point first: (1.5 + 2/3) / 2, not 5 / 5 over the observations.
    EXPECT_NEAR(s.meanReprojectionError, (1.5 + 2.0 / 3.0) / 2.0, 1e-6);
    EXPECT_NEAR(s.rmsReprojectionError, std::sqrt(11.0 / 5.0), 1e-6);
    EXPECT_EQ(s.telemetryResiduals.count, 3u);
    EXPECT_NEAR(s.telemetryResiduals.mean, 2.0, 1e-12);
    EXPECT_NEAR(s.telemetryResiduals.median, 2.0, 1e-12);
    EXPECT_NEAR(s.telemetryResiduals.rms, std::sqrt(14.0 / 3.0), 1e-12);
    EXPECT_NEAR(s.telemetryResiduals.max, 3.0, 1e-12);
}

TEST(BundleStatistics, EmptyBundleGivesZeros)
{
    const BundleStatistics s = computeBundleStatistics(Bundle());
    EXPECT_EQ(s.orientedViews, 0u);
    EXPECT_EQ(s.tiePoints, 0u);
    EXPECT_EQ(s.meanReprojectionError, 0.0);
    EXPECT_EQ(s.telemetryResiduals.count, 0u);
    EXPECT_EQ(s.telemetryResiduals.median, 0.0);
}
