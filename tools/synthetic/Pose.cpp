#include "tools/synthetic/Pose.h"

#include <Eigen/Geometry>

#include <cmath>

namespace synthetic {

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

Eigen::Matrix3d angleAxis(const Eigen::Vector3d &vector)
{
    const double angle = vector.norm();
    if (angle == 0.0)
        return Eigen::Matrix3d::Identity();
    return Eigen::AngleAxisd(angle, vector / angle).toRotationMatrix();
}

} // namespace

Eigen::Matrix3d Pose::rotationAt(double t) const
{
    return t == 0.0 ? rotation : Eigen::Matrix3d(rotation * angleAxis(t * motionRotation));
}

Eigen::Vector3d Pose::toCamera(const Eigen::Vector3d &world, double t) const
{
    return rotationAt(t) * (world - centreAt(t));
}

bool projectPoint(const Intrinsics &camera, const Pose &pose, const Eigen::Vector3d &world, Eigen::Vector2d &pixel)
{
    Eigen::Vector2d p;
    if (!camera.project(pose.toCamera(world, 0.0), p))
        return false;
    if (camera.rollingShutter && camera.type != CameraType::Spherical) {
        for (int iteration = 0; iteration < 100; ++iteration) {
            Eigen::Vector2d next;
            if (!camera.project(pose.toCamera(world, camera.timeAtRow(p.y())), next))
                return false;
            const double change = std::abs(next.y() - p.y());
            p = next;
            if (change < 1e-10)
                break;
        }
    }
    pixel = p;
    return true;
}

Ray pixelRay(const Intrinsics &camera, const Pose &pose, const Eigen::Vector2d &pixel)
{
    const double t = camera.type == CameraType::Spherical ? 0.0 : camera.timeAtRow(pixel.y());
    return {pose.centreAt(t), pose.rotationAt(t).transpose() * camera.unproject(pixel)};
}

Eigen::Matrix3d rotationFromAngles(double yaw, double pitch, double roll)
{
    // Level camera looking north: x east, y down, z north.
    Eigen::Matrix3d level;
    level << 1, 0, 0,
             0, 0, 1,
             0, -1, 0;
    const Eigen::Matrix3d heading = Eigen::AngleAxisd(-yaw * kDegree, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    const Eigen::Matrix3d tilt = Eigen::AngleAxisd(pitch * kDegree, Eigen::Vector3d::UnitX()).toRotationMatrix();
    const Eigen::Matrix3d spin = Eigen::AngleAxisd(roll * kDegree, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    return (heading * tilt * level * spin).transpose();
}

void anglesFromRotation(const Eigen::Matrix3d &rotation, double &yaw, double &pitch, double &roll)
{
    // worldFromCamera = Rz(-yaw) Rx(pitch) L Rz(roll); its third column is the
    // viewing direction Rz(-yaw) (0, cos p, sin p), and the camera's x axis
    // rotated back by Rz(yaw) Rx(-pitch) is L's first column turned by roll.
    const Eigen::Matrix3d worldFromCamera = rotation.transpose();
    const Eigen::Vector3d forward = worldFromCamera.col(2);
    pitch = std::atan2(forward.z(), std::hypot(forward.x(), forward.y())) / kDegree;
    const Eigen::Vector3d up = -worldFromCamera.col(1);
    // The horizontal heading: of the viewing direction, or of the image top
    // when the camera looks straight down or up.
    const Eigen::Vector3d along = std::hypot(forward.x(), forward.y()) > 1e-9 ? forward
                                  : (forward.z() < 0 ? up : Eigen::Vector3d(-up));
    yaw = std::atan2(along.x(), along.y()) / kDegree;
    const Eigen::Matrix3d level = (Eigen::AngleAxisd(-pitch * kDegree, Eigen::Vector3d::UnitX()) *
                                   Eigen::AngleAxisd(yaw * kDegree, Eigen::Vector3d::UnitZ()))
                                      .toRotationMatrix() *
                                  worldFromCamera;
    // level = L * Rz(roll): L's x axis is world east, so the first column's
    // east and up parts give the roll.
    roll = std::atan2(-level(2, 0), level(0, 0)) / kDegree;
}

Eigen::Matrix3d lookAt(const Eigen::Vector3d &centre, const Eigen::Vector3d &target, double roll)
{
    const Eigen::Vector3d forward = (target - centre).normalized();
    const double pitch = std::atan2(forward.z(), std::hypot(forward.x(), forward.y())) / kDegree;
    const double yaw = std::atan2(forward.x(), forward.y()) / kDegree;
    return rotationFromAngles(yaw, pitch, roll);
}

} // namespace synthetic
