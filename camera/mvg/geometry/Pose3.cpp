#include "camera/mvg/geometry/Pose3.h"

namespace mvg::geometry {

Eigen::Matrix<double, 3, 4> Pose3::asMatrix() const
{
    Eigen::Matrix<double, 3, 4> m;
    m.leftCols<3>() = mRotation;
    m.col(3) = translation();
    return m;
}

Pose3 Pose3::operator*(const Pose3 &other) const
{
    return Pose3(mRotation * other.mRotation, other.mCenter + other.mRotation.transpose() * mCenter);
}

Pose3 Pose3::inverse() const
{
    return Pose3(mRotation.transpose(), -(mRotation * mCenter));
}

} // namespace mvg::geometry
