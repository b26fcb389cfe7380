#include "camera/mvg/cameras/PinholeIntrinsic.h"
#include "camera/mvg/cameras/SphericalIntrinsic.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>

using namespace mvg::cameras;

namespace {

struct ModelCase
{
    std::string name;
    std::function<IntrinsicBase *()> make;
    double fieldScale; // largest |x/z| of the test points
};

void PrintTo(const ModelCase &c, std::ostream *os)
{
    *os << c.name;
}

class DistortedModels : public ::testing::TestWithParam<ModelCase>
{
};

TEST_P(DistortedModels, ProjectionAndBearingRoundTrip)
{
    std::unique_ptr<IntrinsicBase> camera(GetParam().make());
    std::mt19937 random(7);
    std::uniform_real_distribution<double> plane(-GetParam().fieldScale, GetParam().fieldScale);
    std::uniform_real_distribution<double> depth(1.0, 50.0);
    for (int i = 0; i < 500; ++i) {
        const double z = depth(random);
        const Eigen::Vector3d point(plane(random) * z, plane(random) * z, z);
        const Eigen::Vector2d pixel = camera->project(point);
        const Eigen::Vector3d ray = (*camera)(camera->get_ud_pixel(pixel));
        EXPECT_NEAR((ray - point.normalized()).norm(), 0.0, 1e-9) << "point " << i;
        // The undistorted pixel is the projection without distortion.
        EXPECT_NEAR((camera->get_ud_pixel(pixel) - camera->project(point, true)).norm(), 0.0, 1e-7);
        EXPECT_NEAR((camera->get_d_pixel(camera->project(point, true)) - pixel).norm(), 0.0, 1e-7);
    }
}

TEST_P(DistortedModels, AddAndRemoveDistortionAreInverse)
{
    std::unique_ptr<IntrinsicBase> camera(GetParam().make());
    ASSERT_TRUE(camera->have_disto());
    std::mt19937 random(11);
    std::uniform_real_distribution<double> plane(-GetParam().fieldScale, GetParam().fieldScale);
    for (int i = 0; i < 500; ++i) {
        const Eigen::Vector2d p(plane(random), plane(random));
        EXPECT_NEAR((camera->remove_disto(camera->add_disto(p)) - p).norm(), 0.0, 1e-12);
    }
    EXPECT_EQ(camera->add_disto(Eigen::Vector2d::Zero()), Eigen::Vector2d::Zero());
}

TEST_P(DistortedModels, ParamsRoundTripThroughClone)
{
    std::unique_ptr<IntrinsicBase> camera(GetParam().make());
    std::unique_ptr<IntrinsicBase> copy(camera->clone());
    EXPECT_EQ(copy->getType(), camera->getType());
    EXPECT_EQ(copy->getParams(), camera->getParams());
    std::vector<double> params = camera->getParams();
    params[0] += 10.0;
    EXPECT_TRUE(copy->updateFromParams(params));
    EXPECT_EQ(copy->getParams(), params);
    params.push_back(1.0);
    EXPECT_FALSE(copy->updateFromParams(params));
}

INSTANTIATE_TEST_SUITE_P(
    Models, DistortedModels,
    ::testing::Values(
        ModelCase{"RadialK1", [] { return new Pinhole_Intrinsic_Radial_K1(4000, 3000, 2800, 2010, 1490, -0.12); },
                  0.6},
        ModelCase{"RadialK3",
                  [] { return new Pinhole_Intrinsic_Radial_K3(4000, 3000, 2800, 2010, 1490, -0.1, 0.05, -0.01); },
                  0.6},
        ModelCase{"BrownT2",
                  [] {
                      return new Pinhole_Intrinsic_Brown_T2(4000, 3000, 2800, 2010, 1490, -0.1, 0.05, -0.01, 0.001,
                                                            -0.0008);
                  },
                  0.6},
        ModelCase{"Fisheye",
                  [] { return new Pinhole_Intrinsic_Fisheye(2000, 2000, 700, 1000, 1000, 0.02, -0.01, 0.003, -0.001); },
                  2.5}),
    [](const ::testing::TestParamInfo<ModelCase> &info) { return info.param.name; });

TEST(PinholeIntrinsic, CalibrationMatrixAndKnownProjection)
{
    const Pinhole_Intrinsic camera(640, 480, 500, 320, 240);
    EXPECT_EQ(camera.K(), (Eigen::Matrix3d() << 500, 0, 320, 0, 500, 240, 0, 0, 1).finished());
    EXPECT_TRUE((camera.K() * camera.Kinv()).isIdentity(1e-15));
    EXPECT_EQ(camera.project(Eigen::Vector3d(1, -2, 10)), Eigen::Vector2d(370, 140));
    EXPECT_FALSE(camera.have_disto());
    EXPECT_EQ(camera.getType(), PINHOLE_CAMERA);
}

TEST(SphericalIntrinsic, KnownPixelsAndRoundTrip)
{
    const Intrinsic_Spherical camera(4000, 2000);
    // Straight ahead is the image centre; a quarter turn right moves max(w, h) / 4 columns.
    EXPECT_TRUE(camera.project(Eigen::Vector3d(0, 0, 1)).isApprox(Eigen::Vector2d(2000, 1000)));
    EXPECT_TRUE(camera.project(Eigen::Vector3d(1, 0, 0)).isApprox(Eigen::Vector2d(3000, 1000)));
    EXPECT_TRUE(camera.project(Eigen::Vector3d(0, -1, 0)).isApprox(Eigen::Vector2d(2000, 0)));
    std::mt19937 random(3);
    std::normal_distribution<double> n;
    for (int i = 0; i < 200; ++i) {
        const Eigen::Vector3d ray = Eigen::Vector3d(n(random), n(random), n(random)).normalized();
        EXPECT_NEAR((camera(camera.project(ray)) - ray).norm(), 0.0, 1e-12);
    }
}

TEST(ShutterModels, RollingTimesOfRows)
{
    const RollingShutter rolling(100, 50);
    EXPECT_DOUBLE_EQ(rolling.timeAtPixel({3, 0}), -1.0 + 1.0 / 50);
    EXPECT_DOUBLE_EQ(rolling.timeAtPixel({97, 49}), 1.0 - 1.0 / 50);
    EXPECT_DOUBLE_EQ(rolling.timeAtPixel({0, -0.5}), -1.0);
    EXPECT_DOUBLE_EQ(RollingShutter(10, 1).timeAtPixel({4, 0}), 0.0);
    // An image without rows has no readout time.
    EXPECT_EQ(RollingShutter(10, 0).timeAtPixel({4, 7}), 0.0);
    EXPECT_EQ(GlobalShutter(0, 0).timeAtPixel({-30, 9000}), 0.0);
    EXPECT_NE(dynamic_cast<RollingShutter *>(rolling.clone().get()), nullptr);
}

TEST(RollingShutterProjection, FindsTheExposureTimeOfThePoint)
{
    Pinhole_Intrinsic camera(1000, 800, 900, 500, 400);
    mvg::geometry::Pose3 pose(Eigen::Matrix3d::Identity(), Eigen::Vector3d(0, 0, -20));
    pose.motion().center = Eigen::Vector3d(0.0, 0.5, 0.0);
    const Eigen::Vector3d world(1.0, 2.0, 0.0);

    // Global shutter: the projection at time 0.
    EXPECT_TRUE(camera.project(pose, world).isApprox(camera.project(pose(world))));

    camera.setShutter(std::make_shared<RollingShutter>(1000, 800));
    const Eigen::Vector2d pixel = camera.project(pose, world);
    const double t = camera.shutter()->timeAtPixel(pixel);
    EXPECT_NEAR((pixel - camera.project(pose.transformAt(world, t))).norm(), 0.0, 0.05);
    EXPECT_FALSE(pixel.isApprox(camera.project(pose(world))));

    // Without motion the shutter plays no part.
    pose.motion() = mvg::geometry::Motion();
    EXPECT_EQ(camera.project(pose, world), camera.project(pose(world)));
}

} // namespace
