#include "io/scene/CameraModelChecks.h"

#include "camera/CameraIntrinsicParameters.h"
#include "camera/PinholeBrownT2.h"
#include "camera/PinholeRadialK3.h"
#include "camera/PosePrior.h"
#include "camera/SphericalCamera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

CameraIntrinsicParameters record(CameraModel *camera)
{
    CameraIntrinsicParameters parameters;
    parameters.camera.reset(camera);
    return parameters;
}

} // namespace

TEST(CameraModelChecks, OveradjustedFocalLengths)
{
    struct Case
    {
        const char *name;
        CameraModel *prior;
        CameraModel *adjusted;
        bool overadjusted;
    };
    const Case cases[] = {
        {"250 / 4250 > 5 %", new PinholeRadialK3(6000, 4000, nullptr, 4000, 3000, 2000, -0.1, 0, 0),
         new PinholeRadialK3(6000, 4000, nullptr, 4250, 3000, 2000, -0.1, 0, 0), true},
        {"180 / 3820 < 5 %", new PinholeRadialK3(6000, 4000, nullptr, 4000, 3000, 2000, -0.1, 0, 0),
         new PinholeRadialK3(6000, 4000, nullptr, 3820, 3000, 2000, -0.1, 0, 0), false},
        {"uncalibrated prior", new PinholeRadialK3(6000, 4000, nullptr, 4000, 3000, 2000, 0, 0, 0),
         new PinholeRadialK3(6000, 4000, nullptr, 4250, 3000, 2000, -0.1, 0, 0), false},
        {"Brown with k1 = 0, t1 != 0", new PinholeBrownT2(6000, 4000, nullptr, 4000, 3000, 2000, 0, 0, 0, 0.01, 0),
         new PinholeBrownT2(6000, 4000, nullptr, 5000, 3000, 2000, 0, 0, 0, 0.01, 0), false},
        {"plain pinhole", new Pinhole(6000, 4000, nullptr, 4000, 3000, 2000),
         new Pinhole(6000, 4000, nullptr, 4500, 3000, 2000), true},
        {"spherical", new SphericalCamera(6000, 3000), new SphericalCamera(6000, 3000), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bundle bundle;
        bundle.intrinsics_prior[1] = record(c.prior);
        bundle.intrinsics[1] = record(c.adjusted);
        EXPECT_EQ(isCameraModelOveradjusted(bundle), c.overadjusted);
    }
    Bundle priorOnly;
    priorOnly.intrinsics_prior[1] = record(new Pinhole(6000, 4000, nullptr, 4000, 3000, 2000));
    priorOnly.intrinsics[2] = record(new Pinhole(6000, 4000, nullptr, 9000, 3000, 2000));
    EXPECT_FALSE(isCameraModelOveradjusted(priorOnly));
}

TEST(CameraModelChecks, MisalignedPriorExtents)
{
    auto gcps = [](std::initializer_list<Eigen::Vector2d> points) {
        std::map<Bundle::Id, Bundle::GroundControlPointPrior> map;
        Bundle::Id id = 0;
        for (const auto &p : points)
            map[id++].position = Eigen::Vector3d(p.x(), p.y(), 50);
        return map;
    };
    auto telemetry = [](std::initializer_list<Eigen::Vector2d> points) {
        std::map<Bundle::Id, PosePrior> map;
        Bundle::Id id = 0;
        for (const auto &p : points)
            map[id++].position = Eigen::Vector3d(p.x(), p.y(), 120);
        return map;
    };
    struct Case
    {
        const char *name;
        std::map<Bundle::Id, Bundle::GroundControlPointPrior> gcp;
        std::map<Bundle::Id, PosePrior> tel;
        bool local;
        bool misaligned;
    };
    const Case cases[] = {
        {"overlapping", gcps({{100, 100}, {200, 200}}), telemetry({{150, 150}, {300, 300}}), false, false},
        {"far apart", gcps({{100, 100}, {200, 200}}), telemetry({{5000, 150}, {5100, 300}}), false, true},
        {"one gcp inside", gcps({{120, 130}}), telemetry({{100, 100}, {200, 200}}), false, false},
        {"one gcp outside", gcps({{320, 130}}), telemetry({{100, 100}, {200, 200}}), false, true},
        // A flight along one line crossing the control extent is aligned.
        {"telemetry on a line through", gcps({{100, 100}, {200, 200}}), telemetry({{150, 0}, {150, 300}}), false, false},
        {"telemetry on a line beside", gcps({{100, 100}, {200, 200}}), telemetry({{250, 0}, {250, 300}}), false, true},
        {"equal single points", gcps({{7, 8}}), telemetry({{7, 8}}), false, false},
        {"local bundle", gcps({{100, 100}}), telemetry({{9000, 9000}}), true, false},
        {"no telemetry", gcps({{100, 100}}), telemetry({}), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(arePriorPositionsMisaligned(c.gcp, c.tel, c.local), c.misaligned);
    }
    Bundle bundle;
    bundle.ground_control_points_prior = gcps({{100, 100}, {200, 200}});
    bundle.poses_prior = telemetry({{5000, 150}});
    EXPECT_TRUE(isPriorDataMisaligned(bundle));
}

TEST(CameraModelChecks, ReprojectionStatistics)
{
    Bundle bundle;
    EXPECT_TRUE(std::isnan(reprojectionErrorStatistics(bundle).first));
    auto camera = new Pinhole(1000, 800, nullptr, 500, 500, 400);
    camera->updateIntrinsic();
    bundle.intrinsics[0] = record(camera);
    bundle.poses[0] = Pose(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
    bundle.views[0] = Bundle::View{"a.jpg", 0, 0, 0};
    Bundle::Landmark landmark;
    landmark.position = Eigen::Vector3d(1, 2, 10);
    landmark.observations[0].position = Eigen::Vector2d(550, 500); // exact
    bundle.landmarks[0] = landmark;
    auto stats = reprojectionErrorStatistics(bundle);
    EXPECT_NEAR(stats.first, 0.0, 1e-9);
    EXPECT_NEAR(stats.second, 0.0, 1e-9);
    landmark.observations[0].position = Eigen::Vector2d(553, 504); // 5 px off
    bundle.landmarks[1] = landmark;
    stats = reprojectionErrorStatistics(bundle);
    EXPECT_NEAR(stats.first, std::sqrt(25.0 / 2), 1e-9);
    EXPECT_NEAR(stats.second, 2.5, 1e-9);
    bundle.landmarks[2].observations[7].position = Eigen::Vector2d(1, 1);
    EXPECT_THROW(reprojectionErrorStatistics(bundle), std::out_of_range);
}
