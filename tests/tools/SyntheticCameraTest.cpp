#include "tools/synthetic/Camera.h"
#include "tools/synthetic/Pose.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace synthetic;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct CameraCase
{
    const char *name;
    CameraType type;
    std::vector<double> distortion; // the parameters after f, cx, cy
};

const CameraCase kPinholeFamily[] = {
    {"pinhole", CameraType::Pinhole, {}},
    {"radial K1", CameraType::RadialK1, {-0.12}},
    {"radial K3", CameraType::RadialK3, {-0.21, 0.08, -0.015}},
    {"Brown T2", CameraType::BrownT2, {-0.18, 0.05, -0.01, 0.0012, -0.0007}},
};

Intrinsics makeCamera(CameraType type, const std::vector<double> &distortion)
{
    Intrinsics camera = Intrinsics::make(type, 800, 600, 620.0);
    camera.parameters[1] = 404.3; // off-centre principal point
    camera.parameters[2] = 296.8;
    for (std::size_t i = 0; i < distortion.size(); ++i)
        camera.parameters[3 + i] = distortion[i];
    return camera;
}

// Points of the camera frame spread over the field of view and depths.
std::vector<Eigen::Vector3d> samplePoints(double halfAngle)
{
    std::vector<Eigen::Vector3d> points;
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j) {
            const double ax = halfAngle * (i - 3) / 3.0;
            const double ay = 0.75 * halfAngle * (j - 3) / 3.0;
            const double depth = 2.0 + i + 3 * j;
            points.emplace_back(std::tan(ax) * depth, std::tan(ay) * depth, depth);
        }
    return points;
}

cv::Mat cameraMatrix(const Intrinsics &camera)
{
    return (cv::Mat_<double>(3, 3) << camera.parameters[0], 0, camera.parameters[1], 0, camera.parameters[0],
            camera.parameters[2], 0, 0, 1);
}

} // namespace

TEST(SyntheticCamera, PinholeFamilyProjectsAsOpenCv)
{
    for (const CameraCase &c : kPinholeFamily) {
        SCOPED_TRACE(c.name);
        const Intrinsics camera = makeCamera(c.type, c.distortion);
        // OpenCV's order: k1, k2, p1, p2, k3.
        std::vector<double> d(5, 0.0);
        const auto get = [&](std::size_t i) { return i < c.distortion.size() ? c.distortion[i] : 0.0; };
        d[0] = get(0);
        d[1] = get(1);
        d[4] = get(2);
        d[2] = get(3);
        d[3] = get(4);
        std::vector<cv::Point3d> objects;
        const std::vector<Eigen::Vector3d> points = samplePoints(0.55);
        for (const Eigen::Vector3d &p : points)
            objects.emplace_back(p.x(), p.y(), p.z());
        std::vector<cv::Point2d> expected;
        cv::projectPoints(objects, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), cameraMatrix(camera), d, expected);
        for (std::size_t i = 0; i < points.size(); ++i) {
            Eigen::Vector2d pixel;
            ASSERT_TRUE(camera.project(points[i], pixel));
            EXPECT_NEAR(pixel.x(), expected[i].x, 1e-9);
            EXPECT_NEAR(pixel.y(), expected[i].y, 1e-9);
        }
    }
}

TEST(SyntheticCamera, FisheyeProjectsAsOpenCvFisheye)
{
    const Intrinsics camera = makeCamera(CameraType::Fisheye, {0.03, -0.01, 0.004, -0.0008});
    std::vector<cv::Point3d> objects;
    const std::vector<Eigen::Vector3d> points = samplePoints(1.2); // about 69 degrees off axis
    for (const Eigen::Vector3d &p : points)
        objects.emplace_back(p.x(), p.y(), p.z());
    std::vector<cv::Point2d> expected;
    const cv::Vec4d d(0.03, -0.01, 0.004, -0.0008);
    cv::fisheye::projectPoints(objects, expected, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), cameraMatrix(camera), d);
    for (std::size_t i = 0; i < points.size(); ++i) {
        Eigen::Vector2d pixel;
        ASSERT_TRUE(camera.project(points[i], pixel));
        EXPECT_NEAR(pixel.x(), expected[i].x, 1e-8);
        EXPECT_NEAR(pixel.y(), expected[i].y, 1e-8);
    }
    // Equidistant with zero coefficients: 45 degrees off axis lands at f * pi / 4.
    const Intrinsics plain = Intrinsics::make(CameraType::Fisheye, 800, 600, 620.0);
    Eigen::Vector2d pixel;
    ASSERT_TRUE(plain.project({1.0, 0.0, 1.0}, pixel));
    EXPECT_NEAR(pixel.x() - plain.parameters[1], 620.0 * 0.7853981633974483, 1e-9);
}

TEST(SyntheticCamera, SphericalFollowsTheEquirectangularFormula)
{
    const Intrinsics camera = Intrinsics::make(CameraType::Spherical, 2000, 1000, 0.0);
    struct Case
    {
        Eigen::Vector3d point;
        Eigen::Vector2d pixel;
    };
    const Case cases[] = {
        {{0, 0, 5}, {999.5, 499.5}},    // straight ahead: the image centre
        {{0, -3, 0}, {999.5, -0.5}},    // straight up: the top edge
        {{0, 2, 0}, {999.5, 999.5}},    // straight down: the bottom edge
        {{4, 0, 0}, {1499.5, 499.5}},   // right: a quarter turn
        {{-1, 0, 0}, {499.5, 499.5}},   // left
        {{1, -1, 1}, {1249.5, 499.5 - 2000.0 * std::atan2(1.0, std::sqrt(2.0)) / (2 * kPi)}},
    };
    for (const Case &c : cases) {
        Eigen::Vector2d pixel;
        ASSERT_TRUE(camera.project(c.point, pixel));
        EXPECT_NEAR(pixel.x(), c.pixel.x(), 1e-9);
        EXPECT_NEAR(pixel.y(), c.pixel.y(), 1e-9);
    }
}

TEST(SyntheticCamera, UnprojectInvertsProjectForEveryModel)
{
    std::vector<Intrinsics> cameras;
    for (const CameraCase &c : kPinholeFamily)
        cameras.push_back(makeCamera(c.type, c.distortion));
    cameras.push_back(makeCamera(CameraType::Fisheye, {0.03, -0.01, 0.004, -0.0008}));
    cameras.push_back(Intrinsics::make(CameraType::Spherical, 1600, 800, 0.0));
    for (const Intrinsics &camera : cameras) {
        SCOPED_TRACE(typeName(camera.type));
        for (int i = 0; i <= 10; ++i)
            for (int j = 0; j <= 10; ++j) {
                const Eigen::Vector2d pixel(-0.4 + (camera.width - 0.2) * i / 10.0,
                                            -0.4 + (camera.height - 0.2) * j / 10.0);
                const Eigen::Vector3d ray = camera.unproject(pixel);
                EXPECT_NEAR(ray.norm(), 1.0, 1e-12);
                Eigen::Vector2d back;
                ASSERT_TRUE(camera.project(3.7 * ray, back));
                EXPECT_NEAR((back - pixel).norm(), 0.0, 1e-6) << pixel.transpose();
            }
    }
}

TEST(SyntheticCamera, PointsBehindAPinholeAreNotImaged)
{
    const Intrinsics camera = makeCamera(CameraType::BrownT2, {-0.1, 0.0, 0.0, 0.0, 0.0});
    Eigen::Vector2d pixel(-7, -7);
    EXPECT_FALSE(camera.project({0.1, 0.2, -1.0}, pixel));
    EXPECT_FALSE(camera.project({0.1, 0.2, 0.0}, pixel));
    EXPECT_EQ(pixel, Eigen::Vector2d(-7, -7));
}

TEST(SyntheticPose, RollingShutterPutsThePointOnTheRowOfItsOwnTime)
{
    Intrinsics camera = makeCamera(CameraType::RadialK1, {-0.05});
    camera.rollingShutter = true;
    camera.readoutTime = 0.03;
    Pose pose;
    pose.rotation = rotationFromAngles(10.0, -80.0, 2.0);
    pose.centre = {3.0, -2.0, 40.0};
    pose.motionCentre = {0.0, 0.6, 0.05};        // a fast drone
    pose.motionRotation = {0.002, -0.001, 0.01}; // and a turn
    for (const Eigen::Vector3d &world : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(6, 9, 1), Eigen::Vector3d(-8, -4, 2)}) {
        Eigen::Vector2d pixel;
        ASSERT_TRUE(projectPoint(camera, pose, world, pixel));
        const double t = ((pixel.y() + 0.5) / camera.height) * 2.0 - 1.0;
        // The residual form of the bundle adjuster: rotate by t m first, then by R.
        const Eigen::Vector3d motion = t * pose.motionRotation;
        const Eigen::Vector3d d = world - (pose.centre + t * pose.motionCentre);
        const Eigen::Vector3d q =
            motion.norm() > 0 ? Eigen::AngleAxisd(motion.norm(), motion.normalized()) * d : d;
        Eigen::Vector2d expected;
        ASSERT_TRUE(camera.project(pose.rotation * q, expected));
        EXPECT_NEAR((pixel - expected).norm(), 0.0, 1e-7);
        // The ray of that pixel passes through the point.
        const Ray ray = pixelRay(camera, pose, pixel);
        const Eigen::Vector3d offset = world - ray.origin;
        EXPECT_NEAR((offset - offset.dot(ray.direction) * ray.direction).norm(), 0.0, 1e-6);
        // A global shutter would have put it elsewhere.
        Intrinsics global = camera;
        global.rollingShutter = false;
        Eigen::Vector2d still;
        ASSERT_TRUE(projectPoint(global, pose, world, still));
        EXPECT_GT((still - pixel).norm(), 1.0);
    }
}

TEST(SyntheticPose, GimbalAnglesRoundTrip)
{
    const double cases[][3] = {{0, -90, 0}, {37, -90, 0}, {-120, -45, 3}, {170, -10, -5}, {5, -89.9, 1}, {90, 0, 0}};
    for (const auto &c : cases) {
        const Eigen::Matrix3d r = rotationFromAngles(c[0], c[1], c[2]);
        EXPECT_NEAR((r * r.transpose() - Eigen::Matrix3d::Identity()).norm(), 0.0, 1e-12);
        double yaw, pitch, roll;
        anglesFromRotation(r, yaw, pitch, roll);
        EXPECT_NEAR((rotationFromAngles(yaw, pitch, roll) - r).norm(), 0.0, 1e-9) << c[0] << " " << c[1];
    }
    // Pitch -90, yaw 0: looking down with the image top towards north.
    const Eigen::Matrix3d down = rotationFromAngles(0, -90, 0);
    EXPECT_NEAR((down.row(2).transpose() - Eigen::Vector3d(0, 0, -1)).norm(), 0.0, 1e-12);
    EXPECT_NEAR((down.row(1).transpose() - Eigen::Vector3d(0, -1, 0)).norm(), 0.0, 1e-12);
    // lookAt aims the optical axis at the target.
    const Eigen::Vector3d centre(10, -20, 15), target(1, 2, 0);
    const Eigen::Matrix3d look = lookAt(centre, target, 4.0);
    EXPECT_NEAR((look.row(2).transpose() - (target - centre).normalized()).norm(), 0.0, 1e-12);
}
