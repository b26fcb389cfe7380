#include "align/PoseBlock.h"

#include <ceres/rotation.h>

namespace mvg::sfm {

PoseBlock poseBlockOf(const geometry::Pose3 &pose)
{
    PoseBlock block;
    ceres::RotationMatrixToAngleAxis(pose.rotation().data(), block.data());
    const Eigen::Matrix3d motion = pose.motion().rotation.toRotationMatrix();
    ceres::RotationMatrixToAngleAxis(motion.data(), block.data() + 6);
    for (int i = 0; i < 3; ++i) {
        block[3 + i] = pose.center()[i];
        block[9 + i] = pose.motion().center[i];
    }
    return block;
}

void writePoseBlock(const double *block, geometry::Pose3 &pose)
{
    ceres::AngleAxisToRotationMatrix(block, pose.rotation().data());
    pose.center() = Eigen::Vector3d(block[3], block[4], block[5]);
    Eigen::Matrix3d motion;
    ceres::AngleAxisToRotationMatrix(block + 6, motion.data());
    pose.motion().rotation = Eigen::AngleAxisd(Eigen::Quaterniond(motion));
    pose.motion().center = Eigen::Vector3d(block[9], block[10], block[11]);
}

} // namespace mvg::sfm
