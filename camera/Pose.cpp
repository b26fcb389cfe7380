#include "camera/Pose.h"

Pose::Motion::Motion(const Eigen::AngleAxisd &rotation_, const Eigen::Vector3d &center_)
    : rotation(rotation_), center(center_)
{
}

Pose::Motion::Motion(const Eigen::Matrix3d &rotationMatrix, const Eigen::Vector3d &center_)
    : rotation(Eigen::Quaterniond(rotationMatrix)), center(center_)
{
}

bool Pose::Motion::isMoving() const
{
    return !(rotation.angle() == 0.0) || !(center.x() == 0.0) || !(center.y() == 0.0) || !(center.z() == 0.0);
}

void Pose::Motion::transform(const Eigen::Matrix<double, 3, 4> &T)
{
    const Eigen::Matrix3d linear = T.leftCols<3>();
    Eigen::Affine3d affine = Eigen::Affine3d::Identity();
    affine.linear() = linear;
    Eigen::Matrix3d q, scaling;
    affine.computeRotationScaling(&q, &scaling);
    rotation.axis() = q * rotation.axis();
    center = linear * center;
}

Pose::Pose(const Eigen::Matrix3d &rotation, const Eigen::Vector3d &center) : mRotation(rotation), mCenter(center) {}

Pose Pose::fromRotationTranslation(const Eigen::Matrix3d &rotation, const Eigen::Vector3d &translation)
{
    return Pose(rotation, -(rotation.transpose() * translation));
}

Eigen::Matrix<double, 3, 4> Pose::asMatrix() const
{
    Eigen::Matrix<double, 3, 4> m;
    m << mRotation, translation();
    return m;
}

Eigen::Matrix<double, 3, 4> Pose::asMatrixAt(double t) const
{
    Eigen::Matrix<double, 3, 4> m;
    m << rotationAt(t), translationAt(t);
    return m;
}

Pose Pose::inverse() const
{
    return Pose(mRotation.transpose(), -(mRotation * mCenter));
}

Pose Pose::compose(const Pose &other) const
{
    const Eigen::Matrix3d &rb = other.mRotation;
    Pose result(mRotation * rb, other.mCenter + rb.transpose() * mCenter);
    const Eigen::Matrix3d carried = rb.transpose() * mMotion.rotation.toRotationMatrix() * rb;
    result.mMotion = Motion(carried, rb.transpose() * mMotion.center);
    return result;
}
