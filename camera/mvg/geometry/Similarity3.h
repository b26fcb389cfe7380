#pragma once

#include "camera/mvg/geometry/Pose3.h"

namespace mvg::geometry {

// A similarity X' = scale * pose(X): rotation, translation and uniform scale.
struct Similarity3
{
    Pose3 pose;
    double scale = 1.0;

    Similarity3() = default;
    Similarity3(const Pose3 &pose_, double scale_) : pose(pose_), scale(scale_) {}

    Eigen::Vector3d operator()(const Eigen::Vector3d &point) const { return scale * pose(point); }
    // Returns a camera pose moved by the similarity (the camera keeps seeing the same points).
    Pose3 operator()(const Pose3 &cameraPose) const
    {
        return Pose3(cameraPose.rotation() * pose.rotation().transpose(), (*this)(cameraPose.center()));
    }
};

} // namespace mvg::geometry
