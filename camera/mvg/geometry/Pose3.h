#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace mvg::geometry {

// Rolling-shutter motion of a pose: the rotation of the world frame and the
// displacement of the camera centre per unit of normalised shutter time
// (-1 at the top image edge, +1 at the bottom).
struct Motion
{
    Eigen::AngleAxisd rotation{0.0, Eigen::Vector3d::UnitX()};
    Eigen::Vector3d center = Eigen::Vector3d::Zero();

    Motion() = default;
    Motion(const Eigen::AngleAxisd &rotation_, const Eigen::Vector3d &center_) : rotation(rotation_), center(center_) {}

    // True when the angle or the velocity differs from 0 (NaN counts as moving).
    bool isMoving() const { return !(rotation.angle() == 0.0) || !(center.array() == 0.0).all(); }
    Eigen::Matrix3d rotationAt(double t) const
    {
        return Eigen::AngleAxisd(rotation.angle() * t, rotation.axis()).toRotationMatrix();
    }
    Eigen::Vector3d centerAt(double t) const { return t * center; }
};

// Camera pose: world point X maps to rotation * (X - center); the motion moves
// the pose over the exposure.
class Pose3
{
public:
    Pose3() = default;
    Pose3(const Eigen::Matrix3d &rotation, const Eigen::Vector3d &center, const Motion &motion = Motion())
        : mRotation(rotation), mCenter(center), mMotion(motion)
    {
    }

    const Eigen::Matrix3d &rotation() const { return mRotation; }
    Eigen::Matrix3d &rotation() { return mRotation; }
    const Eigen::Vector3d &center() const { return mCenter; }
    Eigen::Vector3d &center() { return mCenter; }
    const Motion &motion() const { return mMotion; }
    Motion &motion() { return mMotion; }
    bool hasMotion() const { return mMotion.isMoving(); }

    Eigen::Vector3d translation() const { return -(mRotation * mCenter); }
    Eigen::Vector3d operator()(const Eigen::Vector3d &point) const { return mRotation * (point - mCenter); }
    // Returns the 3x4 matrix [R | t].
    Eigen::Matrix<double, 3, 4> asMatrix() const;
    // Returns the composition: (this * other)(X) = this(other(X)); the motion is dropped.
    Pose3 operator*(const Pose3 &other) const;
    // Returns the inverse pose (no motion).
    Pose3 inverse() const;

    Eigen::Matrix3d rotationAt(double t) const { return mRotation * mMotion.rotationAt(t); }
    Eigen::Vector3d centerAt(double t) const { return mCenter + mMotion.centerAt(t); }
    // Returns the camera coordinates of point at shutter time t.
    Eigen::Vector3d transformAt(const Eigen::Vector3d &point, double t) const
    {
        return rotationAt(t) * (point - centerAt(t));
    }

private:
    Eigen::Matrix3d mRotation = Eigen::Matrix3d::Identity();
    Eigen::Vector3d mCenter = Eigen::Vector3d::Zero();
    Motion mMotion;
};

} // namespace mvg::geometry
