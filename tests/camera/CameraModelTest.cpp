#include "camera/CameraModel.h"
#include "camera/Pinhole.h"
#include "camera/PinholeBrownT2.h"
#include "camera/PinholeFisheye.h"
#include "camera/PinholeRadialK1.h"
#include "camera/PinholeRadialK3.h"
#include "camera/Pose.h"
#include "camera/Shutter.h"
#include "camera/SphericalCamera.h"
#include "camera/mvg/cameras/PinholeIntrinsic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>

namespace {

struct CameraCase
{
    const char *typeName;
    int legacyType; // 0: none
    std::function<CameraModel *()> make;
    double field; // largest |x/z| of test points
};

void PrintTo(const CameraCase &c, std::ostream *os)
{
    *os << c.typeName;
}

std::unique_ptr<CameraModel> build(const CameraCase &c)
{
    std::unique_ptr<CameraModel> camera(c.make());
    camera->updateIntrinsic();
    return camera;
}

class EveryCamera : public ::testing::TestWithParam<CameraCase>
{
};

TEST_P(EveryCamera, ProjectAndBearingAreInverse)
{
    const auto camera = build(GetParam());
    std::mt19937 random(17);
    std::uniform_real_distribution<double> plane(-GetParam().field, GetParam().field);
    std::uniform_real_distribution<double> depth(2.0, 80.0);
    for (int i = 0; i < 300; ++i) {
        const double z = depth(random);
        const Eigen::Vector3d point(plane(random) * z, plane(random) * z, z);
        const Eigen::Vector2d pixel = camera->project(point);
        EXPECT_NEAR((camera->bearingVector(pixel) - point.normalized()).norm(), 0.0, 1e-9);
        EXPECT_NEAR((camera->distortPixel(camera->undistortPixel(pixel)) - pixel).norm(), 0.0, 1e-6);
        const Eigen::Vector2d q(plane(random), plane(random));
        EXPECT_NEAR((camera->removeDistortion(camera->addDistortion(q)) - q).norm(), 0.0, 1e-12);
        EXPECT_NEAR((camera->imageToCamera(camera->cameraToImage(q)) - q).norm(), 0.0, 1e-12);
    }
}

TEST_P(EveryCamera, CloneCopiesEverything)
{
    auto camera = build(GetParam());
    camera->setLocked(true);
    camera->setShutter(new RollingShutter);
    std::unique_ptr<CameraModel> copy(camera->clone());
    EXPECT_EQ(copy->typeName(), QString::fromLatin1(GetParam().typeName));
    EXPECT_EQ(copy->parent(), nullptr);
    EXPECT_TRUE(copy->locked());
    EXPECT_NE(dynamic_cast<RollingShutter *>(copy->shutter()), nullptr);
    EXPECT_NE(copy->shutter(), camera->shutter());
    ASSERT_TRUE(copy->intrinsic());
    EXPECT_NE(copy->intrinsic(), camera->intrinsic());
    EXPECT_EQ(copy->intrinsic()->getParams(), camera->intrinsic()->getParams());
    EXPECT_EQ(copy->hash(5), camera->hash(5));
    // Equal values hash equally whatever the locked flag; the shutter kind counts.
    copy->setLocked(false);
    EXPECT_EQ(copy->hash(), camera->hash());
    copy->setShutter(new GlobalShutter);
    EXPECT_NE(copy->hash(), camera->hash());
}

TEST_P(EveryCamera, ApplyingItsOwnIntrinsicChangesNothing)
{
    auto camera = build(GetParam());
    int announced = 0;
    QObject::connect(camera.get(), &CameraModel::cameraChanged, [&] { ++announced; });
    EXPECT_FALSE(camera->applyIntrinsic(camera->intrinsic()));
    EXPECT_EQ(announced, 0);

    std::shared_ptr<mvg::cameras::IntrinsicBase> rolling(camera->intrinsic()->clone());
    rolling->setShutter(std::make_shared<mvg::cameras::RollingShutter>(rolling->w(), rolling->h()));
    EXPECT_TRUE(camera->applyIntrinsic(rolling));
    EXPECT_EQ(announced, 1);
    EXPECT_NE(dynamic_cast<RollingShutter *>(camera->shutter()), nullptr);
    // The camera's own intrinsic keeps the global model.
    EXPECT_NE(dynamic_cast<mvg::cameras::GlobalShutter *>(camera->intrinsic()->shutter().get()), nullptr);
    EXPECT_FALSE(camera->applyIntrinsic(nullptr));
}

TEST_P(EveryCamera, LegacyTypeIds)
{
    const auto camera = build(GetParam());
    if (GetParam().legacyType == 0)
        EXPECT_THROW(camera->getFlatbufferCameraType(), std::logic_error);
    else
        EXPECT_EQ(camera->getFlatbufferCameraType(), GetParam().legacyType);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EveryCamera,
    ::testing::Values(
        CameraCase{"Pinhole", 1, [] { return new Pinhole(4000, 3000, nullptr, 2900, 2000, 1500); }, 0.6},
        CameraCase{"PinholeRadialK1", 2,
                   [] { return new PinholeRadialK1(4000, 3000, nullptr, 2900, 1995, 1503, -0.11); }, 0.6},
        CameraCase{"PinholeRadialK3", 3,
                   [] { return new PinholeRadialK3(4000, 3000, nullptr, 2900, 1995, 1503, -0.11, 0.04, -0.006); },
                   0.6},
        CameraCase{"PinholeFisheye", 5,
                   [] {
                       return new PinholeFisheye(3000, 3000, nullptr, 900, 1500, 1500, 0.03, -0.01, 0.002, -0.0005);
                   },
                   2.0},
        CameraCase{"PinholeBrownT2", 4,
                   [] {
                       return new PinholeBrownT2(4000, 3000, nullptr, 2900, 1995, 1503, -0.11, 0.04, -0.006, 0.0012,
                                                 -0.0007);
                   },
                   0.6},
        CameraCase{"SphericalCamera", 0, [] { return new SphericalCamera(4000, 2000); }, 3.0}),
    [](const ::testing::TestParamInfo<CameraCase> &info) { return std::string(info.param.typeName); });

TEST(Pinhole, Defaults)
{
    const Pinhole camera;
    EXPECT_EQ(camera.focalLength(), -1.0);
    EXPECT_EQ(camera.principalPointX(), 0.0);
    EXPECT_EQ(camera.principalPointY(), 0.0);
    EXPECT_EQ(camera.width(), 0);
    EXPECT_EQ(camera.validRadius(), 0.0);
    EXPECT_FALSE(camera.intrinsic());
    EXPECT_NE(dynamic_cast<GlobalShutter *>(camera.shutter()), nullptr);
}

TEST(Pinhole, SettersAnnounceOnlyChanges)
{
    Pinhole camera(100, 80, nullptr, 90, 50, 40);
    int announced = 0;
    QObject::connect(&camera, &CameraModel::cameraChanged, [&] { ++announced; });
    EXPECT_FALSE(camera.setFocalLength(90));
    EXPECT_EQ(announced, 0);
    EXPECT_TRUE(camera.setFocalLength(120));
    EXPECT_EQ(announced, 1);
    ASSERT_TRUE(camera.intrinsic()); // rebuilt by the signal
    EXPECT_EQ(camera.intrinsic()->getParams()[0], 120.0);
    EXPECT_TRUE(camera.setFocalLength(std::nan("")));
    EXPECT_TRUE(camera.setFocalLength(std::nan("")));
    EXPECT_EQ(announced, 3);
    camera.setSize(100, 80);
    EXPECT_EQ(announced, 3);
    camera.setSize(QSize(101, 80));
    EXPECT_EQ(announced, 4);
    PinholeBrownT2 brown(100, 80, 90, 50, 40);
    EXPECT_FALSE(brown.setDistortion(0, 0, 0, 0, 0));
    EXPECT_TRUE(brown.setDistortion(0, 0, 0, 0, 0.001));
    EXPECT_EQ(brown.t2(), 0.001);
}

TEST(Pinhole, ContainsPixelBorders)
{
    Pinhole camera(10, 8, nullptr, 10, 5, 4);
    EXPECT_FALSE(camera.containsPixel({-0.5, 3}));
    EXPECT_FALSE(camera.containsPixel({3, -0.5}));
    EXPECT_FALSE(camera.containsPixel({9.5, 3}));
    EXPECT_FALSE(camera.containsPixel({3, 7.5}));
    EXPECT_TRUE(camera.containsPixel({-0.49, -0.49}));
    EXPECT_TRUE(camera.containsPixel({9.49, 7.49}));
}

TEST(Pinhole, ValidRadiusWithoutDistortionReachesTheCorner)
{
    Pinhole camera(400, 300, nullptr, 200, 200, 150);
    camera.updateIntrinsic();
    const double corner = std::hypot(200.5, 150.5) / 200.0;
    EXPECT_LE(camera.validRadius(), corner);
    EXPECT_GT(camera.validRadius(), corner * 0.998);
}

TEST(Pinhole, ValidRadiusStopsWhereBarrelDistortionFoldsBack)
{
    // k1 = -0.5: r (1 - 0.5 r^2) peaks at r = sqrt(2/3) with the value 0.5443.
    PinholeRadialK1 camera(4000, 3000, nullptr, 1000, 2000, 1500, -0.5);
    camera.updateIntrinsic();
    EXPECT_NEAR(camera.validRadius(), std::sqrt(2.0 / 3.0) * (1.0 - 0.5 * 2.0 / 3.0), 1e-4);
}

TEST(Pinhole, ValidRadiusWalkIsBoundedForDegenerateCameras)
{
    // A focal length that is 0, negative or not finite counts as missing.
    for (double focal : {0.0, -0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        Pinhole camera(400, 300, nullptr, focal, 200, 150);
        camera.updateIntrinsic();
        EXPECT_EQ(camera.validRadius(), 0.0) << focal;
        EXPECT_FALSE(camera.projectIfVisible({0, 0, 1}, false, nullptr)) << focal;
    }
    // Corners at the principal point; a fisheye whose radius levels off below the corners.
    Pinhole empty(0, 0, nullptr, 100, -0.5, -0.5);
    empty.updateIntrinsic();
    EXPECT_EQ(empty.validRadius(), 0.0);
    PinholeFisheye fisheye(4000, 4000, nullptr, 100, 2000, 2000, 0, 0, 0, 0);
    fisheye.updateIntrinsic();
    EXPECT_GT(fisheye.validRadius(), 1.0);
    EXPECT_LT(fisheye.validRadius(), M_PI / 2);
}

TEST(Pinhole, VisibilityTests)
{
    Pinhole camera(400, 300, nullptr, 200, 200, 150);
    camera.updateIntrinsic();
    Eigen::Vector2d pixel(-1, -1);
    EXPECT_FALSE(camera.projectIfVisible({0, 0, -1}, false, &pixel));
    EXPECT_FALSE(camera.projectIfVisible({0, 0, 0}, false, &pixel));
    EXPECT_EQ(pixel, Eigen::Vector2d(-1, -1));
    // Exactly on the valid-radius circle is outside.
    const double r = camera.validRadius();
    EXPECT_FALSE(camera.projectIfVisible({r, 0, 1}, false, &pixel));
    EXPECT_EQ(pixel, Eigen::Vector2d(-1, -1));
    EXPECT_TRUE(camera.projectIfVisible({0.1, 0.1, 1}, false, &pixel));
    EXPECT_TRUE(pixel.isApprox(Eigen::Vector2d(220, 170)));
    // Inside the radius but outside the image: the pixel is still stored.
    EXPECT_TRUE(camera.projectIfVisible({0.99, 0, 1}, false, &pixel));
    EXPECT_FALSE(camera.projectIfVisible({1.0, 0.0, 1}, false, &pixel));
    EXPECT_NEAR(pixel.x(), 400.0, 1e-9);
    // No front test when facing: a point behind the camera can pass.
    EXPECT_TRUE(camera.projectIfFacing({-0.1, -0.1, -1}, {0, 0, 1}, false, &pixel));
    EXPECT_FALSE(camera.projectIfFacing({0.1, 0.1, 1}, {0, 0, 1}, false, &pixel));
    SphericalCamera sphere(400, 200);
    sphere.updateIntrinsic();
    EXPECT_FALSE(sphere.projectIfVisible({1, 0, -1}, false, nullptr));
    EXPECT_TRUE(sphere.projectIfVisible({1, 0, 1}, false, nullptr));
}

TEST(Pinhole, FootprintHeadOnIsDistanceOverFocal)
{
    Pinhole camera(400, 300, nullptr, 250, 200, 150);
    camera.updateIntrinsic();
    EXPECT_NEAR(camera.footprint({200, 150}, {0, 0, -1}, 50.0), 50.0 / 250.0, 1e-12);
    EXPECT_NEAR(camera.footprintAtPoint({0, 0, 50}, {0, 0, -1}), 0.2, 1e-12);
    const double tilted = camera.footprint({200, 150}, Eigen::Vector3d(0, 1, -1).normalized(), 50.0);
    EXPECT_NEAR(tilted, 0.2 * std::sqrt(2.0), 1e-6);
    SphericalCamera sphere(400, 200);
    sphere.updateIntrinsic();
    EXPECT_THROW(sphere.footprintAtPoint({0, 0, 1}, {0, 0, -1}), std::logic_error);
}

TEST(Pinhole, SetFromIntrinsicTakesOnlyItsKind)
{
    PinholeRadialK1 k1(100, 100, nullptr, 100, 50, 50, 0.1);
    auto k3 = std::make_shared<mvg::cameras::Pinhole_Intrinsic_Radial_K3>(200, 150, 300, 99, 77, 0.2, 0.3, 0.4);
    EXPECT_FALSE(k1.setFromIntrinsic(k3));
    EXPECT_EQ(k1.width(), 100);
    Pinhole pinhole;
    EXPECT_TRUE(pinhole.setFromIntrinsic(k3));
    EXPECT_EQ(pinhole.width(), 200);
    EXPECT_EQ(pinhole.height(), 150);
    EXPECT_EQ(pinhole.focalLength(), 300);
    EXPECT_EQ(pinhole.principalPointX(), 99);
    EXPECT_EQ(pinhole.principalPointY(), 77);
    EXPECT_FALSE(pinhole.setFromIntrinsic(k3));
    PinholeRadialK3 radial;
    EXPECT_TRUE(radial.setFromIntrinsic(k3));
    EXPECT_EQ(radial.k3(), 0.4);
}

TEST(ProjectWorldPoint, RollingShutterFollowsTheMotion)
{
    Pinhole camera(1000, 800, nullptr, 900, 500, 400);
    camera.updateIntrinsic();
    Pose pose(Eigen::Matrix3d::Identity(), Eigen::Vector3d(0, 0, -20));
    const Eigen::Vector3d world(1.0, 2.0, 0.0);
    EXPECT_EQ(camera.projectWorldPoint(pose, world), camera.project(pose(world)));

    pose.motion().center = Eigen::Vector3d(0.0, 0.6, 0.0);
    // A global shutter sees the point at time 0.
    EXPECT_TRUE(camera.projectWorldPoint(pose, world).isApprox(camera.project(pose.transformAt(world, 0.0))));

    camera.setShutter(new RollingShutter);
    const Eigen::Vector2d pixel = camera.projectWorldPoint(pose, world);
    const double t = camera.shutter()->timeAtPixel(pixel, 1000, 800);
    EXPECT_NEAR((pixel - camera.project(pose.transformAt(world, t))).norm(), 0.0, 0.05);
    EXPECT_GT((pixel - camera.project(pose(world))).norm(), 1.0);
}

} // namespace
