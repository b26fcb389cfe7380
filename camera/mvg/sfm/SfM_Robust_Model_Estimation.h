#pragma once

#include "camera/mvg/cameras/IntrinsicBase.h"
#include "camera/mvg/geometry/Pose3.h"

#include <Eigen/Core>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace mvg::sfm {

// The result of a robust two-view pose estimation.
struct RelativePose_Info
{
    Eigen::Matrix3d essential_matrix = Eigen::Matrix3d::Zero();
    // The second view's pose in the frame of the first (rotation, centre with |C| = 1).
    geometry::Pose3 relativePose;
    // Indices of the inlier correspondences, ascending.
    std::vector<std::uint32_t> vec_inliers;
    // Upper bound of the epipolar residual, squared pixels (infinite: none).
    double initial_residual_tolerance = std::numeric_limits<double>::infinity();
    // Largest epipolar residual of an inlier, pixels; infinite until an estimate is found.
    double found_residual_precision = std::numeric_limits<double>::infinity();
};

// Estimates the relative pose of two pinhole views from corresponding undistorted pixels
// (columns of x1 and x2): the essential matrix by the five-point solver inside AC-RANSAC
// (residual: distance to the epipolar line in the second image, whose size (width, height) sets
// the a-contrario background), then, of its four decompositions, the pose that puts most
// inliers in front of both cameras. The draws are seeded with seed, so a call is reproducible.
// Returns false (info's pose left alone) for a camera that is not a pinhole model, mismatched
// point counts, no meaningful model, fewer than 13 inliers (2.5 minimal samples) or no
// decomposition with a point in front of both cameras.
bool robustRelativePose(const cameras::IntrinsicBase *intrinsics1, const cameras::IntrinsicBase *intrinsics2,
                        const Eigen::Matrix<double, 2, Eigen::Dynamic> &x1,
                        const Eigen::Matrix<double, 2, Eigen::Dynamic> &x2, RelativePose_Info &info,
                        const std::pair<std::size_t, std::size_t> &size_ima1,
                        const std::pair<std::size_t, std::size_t> &size_ima2,
                        std::size_t max_iteration_count = 4096, std::uint32_t seed = 0);

} // namespace mvg::sfm
