#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>

// Exterior orientation of one shot: world point X has camera coordinates
// R (X - c). The rolling-shutter motion moves the pose per unit of normalised
// shutter time t: R(t) = R Rot(t), c(t) = c + t v. A value type of 19 doubles.
class Pose
{
public:
    struct Motion
    {
        Eigen::AngleAxisd rotation{0.0, Eigen::Vector3d::UnitX()};
        Eigen::Vector3d center = Eigen::Vector3d::Zero();

        Motion() = default;
        Motion(const Eigen::AngleAxisd &rotation_, const Eigen::Vector3d &center_);
        // Converts the matrix to angle-axis form through a unit quaternion (angle in [0, pi]).
        Motion(const Eigen::Matrix3d &rotationMatrix, const Eigen::Vector3d &center_);

        Eigen::AngleAxisd rotationAt(double t) const { return Eigen::AngleAxisd(rotation.angle() * t, rotation.axis()); }
        Eigen::Vector3d centerAt(double t) const { return t * center; }
        // True when the angle or any velocity component differs from 0 (NaN counts as moving).
        bool isMoving() const;
        // Carries the motion into the frame of the affine transform T = [A | u]:
        // rotation turned by the rotation of A's polar decomposition, velocity times A.
        void transform(const Eigen::Matrix<double, 3, 4> &T);
    };

    Pose() = default;
    Pose(const Eigen::Matrix3d &rotation, const Eigen::Vector3d &center);
    static Pose fromRotationTranslation(const Eigen::Matrix3d &rotation, const Eigen::Vector3d &translation);

    const Eigen::Matrix3d &rotation() const { return mRotation; }
    const Eigen::Vector3d &center() const { return mCenter; }
    Eigen::Vector3d translation() const { return -(mRotation * mCenter); }
    const Motion &motion() const { return mMotion; }
    Motion &motion() { return mMotion; }
    bool hasMotion() const { return mMotion.isMoving(); }

    Eigen::Vector3d operator()(const Eigen::Vector3d &point) const { return mRotation * (point - mCenter); }
    Eigen::Vector3d rotate(const Eigen::Vector3d &direction) const { return mRotation * direction; }
    Eigen::Matrix<double, 3, 4> asMatrix() const;
    // Rotation R^T, centre -R c, no motion.
    Pose inverse() const;
    // Returns this * other: (this * other)(X) = this(other(X)); this pose's
    // motion is carried into other's frame, other's motion is dropped.
    Pose compose(const Pose &other) const;

    Eigen::Matrix3d rotationAt(double t) const { return mRotation * mMotion.rotationAt(t).toRotationMatrix(); }
    Eigen::Vector3d centerAt(double t) const { return mCenter + mMotion.centerAt(t); }
    Eigen::Vector3d translationAt(double t) const { return -(rotationAt(t) * centerAt(t)); }
    Eigen::Matrix<double, 3, 4> asMatrixAt(double t) const;
    Eigen::Vector3d rotateAt(const Eigen::Vector3d &direction, double t) const { return rotationAt(t) * direction; }
    Eigen::Vector3d transformAt(const Eigen::Vector3d &point, double t) const
    {
        return rotationAt(t) * (point - centerAt(t));
    }

private:
    Eigen::Matrix3d mRotation = Eigen::Matrix3d::Identity();
    Eigen::Vector3d mCenter = Eigen::Vector3d::Zero();
    Motion mMotion;
};
