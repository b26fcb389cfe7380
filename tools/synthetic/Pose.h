#pragma once

#include "tools/synthetic/Camera.h"

#include <Eigen/Core>

namespace synthetic {

// The true pose of one shot. A world point X is at
//   R * M(t) * (X - C - t * V)
// in camera coordinates at shutter time t (-1 top row, 0 centre, +1 bottom
// row), where R is the world-to-camera rotation, C the camera centre, V the
// centre's displacement at t = +1 and M(t) the rotation by the angle-axis
// vector t * m (m in world axes). A global shutter always has t = 0.
struct Pose
{
    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    Eigen::Vector3d motionRotation = Eigen::Vector3d::Zero(); // angle-axis at t = +1, radians
    Eigen::Vector3d motionCentre = Eigen::Vector3d::Zero();   // displacement at t = +1

    // World-to-camera rotation and centre at shutter time t.
    Eigen::Matrix3d rotationAt(double t) const;
    Eigen::Vector3d centreAt(double t) const { return centre + t * motionCentre; }
    Eigen::Vector3d toCamera(const Eigen::Vector3d &world, double t) const;
};

// Projects a world point into a view: with a rolling shutter the pose is
// taken at the time of the row where the point lands (solved by fixed-point
// iteration). Returns false when the camera cannot image the point (pixel
// untouched); the pixel may lie outside the image.
bool projectPoint(const Intrinsics &camera, const Pose &pose, const Eigen::Vector3d &world, Eigen::Vector2d &pixel);

// The world ray of a pixel: origin (the centre at the row's time) and unit direction.
struct Ray
{
    Eigen::Vector3d origin;
    Eigen::Vector3d direction;
};
Ray pixelRay(const Intrinsics &camera, const Pose &pose, const Eigen::Vector2d &pixel);

// Gimbal angles in degrees (yaw clockwise from north, pitch -90 straight
// down, roll about the viewing direction) of a world frame x east, y north,
// z up: returns the world-to-camera rotation.
Eigen::Matrix3d rotationFromAngles(double yaw, double pitch, double roll);
// The inverse of rotationFromAngles (pitch in [-180, 0] for a camera whose
// top edge points away from the ground).
void anglesFromRotation(const Eigen::Matrix3d &rotation, double &yaw, double &pitch, double &roll);
// A world-to-camera rotation that looks from centre at target with the image
// top edge up (towards +z); roll in degrees about the viewing direction.
Eigen::Matrix3d lookAt(const Eigen::Vector3d &centre, const Eigen::Vector3d &target, double roll = 0.0);

} // namespace synthetic
