#pragma once

#include "camera/mvg/sfm/Bundle_Adjustment.h"
#include "camera/mvg/sfm/SfM_Data.h"

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace ceres {
class Problem;
}

namespace mvg::sfm {

// Returns the view of viewId when it is in the scene with its pose and a
// non-null intrinsic, else null: observations in other views are skipped.
const View *definedView(const SfM_Data &scene, IndexT viewId);

// Prints the mean and the RMS of the pixel reprojection errors of the tie
// points to standard output; observations in views without pose or intrinsic
// are skipped. Prints nothing when no error is left.
void reprojectionStatistics(const SfM_Data &scene);

// Returns, per view with a used pose-centre prior, (adjusted sensor position,
// prior position); the sensor is at C + Rᵀ sensor_offset at shutter time 0.
std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>> posePriorPairs(const SfM_Data &scene);

// Prints the pose-prior block (more than 3 pairs only): the median starting
// distance and the min/mean/median/max of the final distances.
void posePriorStatistics(const std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>> &before,
                         const std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>> &after);

// Empties information, then fills it from one Jacobian evaluation of problem:
// per free pose block the pose's own block of the Schur complement of JᵀJ with
// the free landmarks of scene eliminated (when options.adjustStructure).
// poseBlocks are the run's pose parameter blocks by pose id, landmarkBlocks
// the landmark blocks in landmark id order.
void poseInformation(ceres::Problem &problem, const std::map<IndexT, double *> &poseBlocks,
                     const std::vector<double *> &landmarkBlocks, const BundleAdjustmentOptimizeOptions &options,
                     int threadCount, PoseInformationMap &information);

} // namespace mvg::sfm
