#pragma once

#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace mvg::robust {

using Mat3X = Eigen::Matrix<double, 3, Eigen::Dynamic>;
using Mat2X = Eigen::Matrix<double, 2, Eigen::Dynamic>;

// Essential matrices E with b2' E b1 = 0 through five (or more, the first five
// used) pairs of unit bearing vectors, by Nister's five-point method.
void essentialFivePoint(const Mat3X &bearings1, const Mat3X &bearings2, std::vector<Eigen::Matrix3d> *essentials);

// The homography H with x2 ~ H x1 through four or more point pairs
// (normalised DLT, least squares beyond four); nothing for a degenerate set.
void homographyFourPoint(const Mat2X &x1, const Mat2X &x2, std::vector<Eigen::Matrix3d> *homographies);

// The relative pose (x2 = R x1 + t, |t| = 1) of an essential matrix: of its
// four decompositions, the one that puts most of the given bearing pairs in
// front of both cameras. Returns false when no decomposition has a point
// in front of both.
bool relativePoseFromEssential(const Eigen::Matrix3d &E, const Mat3X &bearings1, const Mat3X &bearings2,
                               Eigen::Matrix3d *R, Eigen::Vector3d *t);

// Refits a homography on the given inliers by least squares (normalised
// DLT); H stays as it was when the inliers are degenerate.
void robustHomographyRefit(const Mat2X &x1, const Mat2X &x2, const std::vector<std::uint32_t> &inliers,
                           Eigen::Matrix3d *H);

// Refines a relative pose (x2 = R x1 + t, |t| = 1) by Levenberg-Marquardt on
// the Sampson distances (pixels) of undistorted pixel pairs under
// F = K2^-T [t]x R K1^-1. Returns false (pose unchanged) when it diverges.
bool refineRelativePose(const Mat2X &x1, const Mat2X &x2, const Eigen::Matrix3d &K1, const Eigen::Matrix3d &K2,
                        Eigen::Matrix3d *R, Eigen::Vector3d *t);

} // namespace mvg::robust
