#pragma once

#include "camera/mvg/cameras/IntrinsicBase.h"
#include "camera/mvg/geometry/Pose3.h"

#include <Eigen/Core>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mvg::sfm {

// The result of a robust camera resection.
struct Resection_Info
{
    // World-to-camera pose of the view.
    geometry::Pose3 pose;
    // Indices of the inlier correspondences, ascending.
    std::vector<std::uint32_t> vec_inliers;
    // Largest reprojection error of an inlier, pixels.
    double found_residual_precision = 0.0;
};

// Estimates the pose of a calibrated view from 2-D / 3-D correspondences (columns of pixels,
// the observed, still distorted pixels, and of points, in world coordinates): P3P (Kneip) on
// bearing vectors inside AC-RANSAC, whose residual is the reprojection error in pixels and
// whose background is the image area (width x height of the intrinsic); the pose is then
// re-estimated by EPnP on the inliers when that lowers their largest residual. The draws are
// seeded with seed, so a call is reproducible. Returns false (info untouched) for mismatched
// counts, no meaningful model or fewer than minimumInliers inliers.
bool robustResection(const cameras::IntrinsicBase &intrinsic, const Eigen::Matrix<double, 2, Eigen::Dynamic> &pixels,
                     const Eigen::Matrix<double, 3, Eigen::Dynamic> &points, Resection_Info &info,
                     std::size_t maxIterationCount = 4096, std::uint32_t seed = 0, std::size_t minimumInliers = 12);

} // namespace mvg::sfm
