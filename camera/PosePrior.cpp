#include "camera/PosePrior.h"

#include "core/Rotations.h"

#include <Eigen/Geometry>

#include <cmath>

namespace {

// A measurement is present when it is finite and positive.
bool present(double value)
{
    return std::abs(value) <= std::numeric_limits<double>::max() && value > 0.0;
}

} // namespace

void PosePrior::setRotation(double yaw_, double pitch_, double roll_, double anglePrecision)
{
    yaw = yaw_;
    pitch = pitch_;
    roll = roll_;
    if (!(anglePrecision < 0.0))
        angle_precision = anglePrecision;
}

void PosePrior::setOffset(double forward, double right, double down, double yawRelative, double pitchRelative,
                          double rollRelative)
{
    position_offset = Eigen::Vector3d(forward, right, down);
    yaw_relative = yawRelative;
    pitch_relative = pitchRelative;
    roll_relative = rollRelative;
}

bool PosePrior::hasPositionPrecision() const
{
    return present(position_precision.x()) && present(position_precision.y()) && present(position_precision.z());
}

bool PosePrior::hasHeightAboveGroundLevel() const
{
    return present(height_above_ground_level);
}

bool PosePrior::hasTargetDistance() const
{
    return present(target_distance);
}

Eigen::Matrix3d PosePrior::rotation() const
{
    return worldToCameraRotation(yaw, pitch, roll, 0.0, 0.0, 0.0);
}

Pose PosePrior::offsetPose() const
{
    const Eigen::Vector3d &o = position_offset;
    return Pose(cameraBaseRotation(yaw_relative, pitch_relative, roll_relative), Eigen::Vector3d(o.y(), o.z(), o.x()));
}

Eigen::Matrix3d PosePrior::cameraRotation() const
{
    return worldToCameraRotation(yaw, pitch, roll, yaw_relative, pitch_relative, roll_relative);
}

Eigen::Vector3d PosePrior::cameraCenter() const
{
    return Pose(rotation(), position).inverse()(offsetPose().center());
}

void PosePrior::transform(const Eigen::Matrix<double, 3, 4> &T)
{
    const Eigen::Matrix3d a = T.leftCols<3>();
    Eigen::Affine3d affine = Eigen::Affine3d::Identity();
    affine.linear() = a;
    Eigen::Matrix3d q, scaling;
    affine.computeRotationScaling(&q, &scaling);
    position = a * position + T.col(3);
    position_precision = a * position_precision;
    rotationToYawPitchRoll(rotation() * q.transpose(), yaw, pitch, roll);
    position_offset = a * position_offset;
    motion.transform(T);
}
