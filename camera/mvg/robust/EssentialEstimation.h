#pragma once

#include "camera/mvg/cameras/IntrinsicBase.h"
#include "camera/mvg/robust/Solvers.h"

#include <cstdint>
#include <vector>

namespace mvg::robust {

// The essential matrix between two views found by ACRANSAC, with its inliers
// (indices into the given point pairs) and the relative pose it decomposes
// into (x2 = R x1 + t).
struct RelativePoseInfo
{
    Eigen::Matrix3d essential = Eigen::Matrix3d::Zero();
    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
    Eigen::Vector3d translation = Eigen::Vector3d::Zero();
    std::vector<std::uint32_t> inliers;
    // Largest inlier distance to its epipolar line, pixels.
    double threshold = 0.0;
};

// Estimates the essential matrix of observed (distorted) pixel pairs of two
// pinhole cameras: pixels are undistorted with their intrinsic, and residuals
// above precision pixels never count. Returns false when a camera is not a
// pinhole model, there are fewer than 6 pairs, or no meaningful model is found.
// With withPose, the pose is decomposed and refined on the inliers (false
// when no decomposition puts points in front of both cameras); without it,
// only essential, inliers and threshold are set.
bool robustEssential(const cameras::IntrinsicBase &camera1, const cameras::IntrinsicBase &camera2,
                     const Mat2X &pixels1, const Mat2X &pixels2, std::size_t maxIterations, double precision,
                     std::uint32_t seed, RelativePoseInfo *result, bool withPose = true);

} // namespace mvg::robust
