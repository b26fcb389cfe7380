#pragma once

#include "camera/mvg/geometry/Pose3.h"

#include <array>

namespace mvg::sfm {

// The 12-double pose parameter block: angle-axis rotation r (0-2), centre c
// (3-5), angle-axis motion rotation m (6-8), motion centre v (9-11).
using PoseBlock = std::array<double, 12>;

PoseBlock poseBlockOf(const geometry::Pose3 &pose);
// Writes block into pose; the motion rotation becomes Eigen's angle and axis
// of R(m) (axis (1, 0, 0), angle 0 for no rotation).
void writePoseBlock(const double *block, geometry::Pose3 &pose);

} // namespace mvg::sfm
