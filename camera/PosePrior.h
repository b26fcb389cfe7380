#pragma once

#include "camera/Pose.h"

#include <Eigen/Core>

#include <cstdint>
#include <limits>

// Orientation of one shot as measured by telemetry: body position and
// attitude (degrees, aerospace yaw-pitch-roll in north-east-down), the lever
// arm (forward, right, down) and mounting angles of the camera, precisions and
// auxiliary measurements. Plain value type; nothing is checked.
struct PosePrior
{
    std::uint64_t viewId = std::numeric_limits<std::uint64_t>::max();
    Eigen::Vector3d position = Eigen::Vector3d::Zero();
    Eigen::Vector3d position_precision = Eigen::Vector3d::Zero();
    double yaw = 0.0;
    double pitch = -90.0;
    double roll = 0.0;
    double angle_precision = 0.0;
    Eigen::Vector3d position_offset = Eigen::Vector3d::Zero();
    double yaw_relative = 0.0;
    double pitch_relative = 0.0;
    double roll_relative = 0.0;
    double height_above_ground_level = std::numeric_limits<double>::quiet_NaN();
    double target_distance = std::numeric_limits<double>::quiet_NaN();
    Pose::Motion motion;
    double sensor_readout_time = std::numeric_limits<double>::quiet_NaN();

    PosePrior() = default;
    explicit PosePrior(std::uint64_t viewId_) : viewId(viewId_) {}

    void setPosition(double x, double y, double z) { position = Eigen::Vector3d(x, y, z); }
    void setPositionPrecision(double x, double y, double z) { position_precision = Eigen::Vector3d(x, y, z); }
    void setPositionPrecision(double horizontal, double vertical)
    {
        position_precision = Eigen::Vector3d(horizontal, horizontal, vertical);
    }
    // Writes the angles; the precision only when it is not below 0 (pass -1 to keep it).
    void setRotation(double yaw_, double pitch_, double roll_, double anglePrecision);
    void setOffset(double forward, double right, double down, double yawRelative, double pitchRelative,
                   double rollRelative);
    void setPositionOffset(double forward, double right, double down)
    {
        position_offset = Eigen::Vector3d(forward, right, down);
    }

    bool hasPositionPrecision() const;
    bool hasHeightAboveGroundLevel() const;
    bool hasTargetDistance() const;
    bool hasMotion() const { return motion.isMoving(); }

    // World-to-camera rotation of the body attitude alone.
    Eigen::Matrix3d rotation() const;
    // The camera's mounting relative to the body-aligned camera.
    Pose offsetPose() const;
    // World-to-camera rotation of the mounted camera.
    Eigen::Matrix3d cameraRotation() const;
    // World position of the camera: the position moved by the lever arm.
    Eigen::Vector3d cameraCenter() const;
    // Moves the prior by the affine transform T = [A | u] (a similarity in practice).
    void transform(const Eigen::Matrix<double, 3, 4> &T);
};
