#pragma once

#include <Eigen/Core>

#include <cstddef>
#include <vector>

// Small geometry of the GCP orientation: similarities as 4 x 4 matrices
// [s R | t ; 0 0 0 1], rays, planes and the robust intersection of rays.

// The similarity with target ~ T(source) whose scale is the ratio of the two
// polylines' lengths (sums of consecutive distances) and whose rotation and
// translation fit the centred, scale-normalised points. The identity for
// different counts, fewer than two points or a length that is not positive.
Eigen::Matrix4d estimatePathLengthSimilarity(const Eigen::Matrix3Xd &source, const Eigen::Matrix3Xd &target);

// The mean of target[i] - T(source[i]) over the points of source, T fitted from
// fitSource to fitTarget by estimatePathLengthSimilarity; zero for an empty
// source. target must hold at least as many points as source.
Eigen::Vector3d meanTransformedOffset(const std::vector<Eigen::Vector3d> &fitSource,
                                      const std::vector<Eigen::Vector3d> &fitTarget,
                                      const std::vector<Eigen::Vector3d> &source,
                                      const std::vector<Eigen::Vector3d> &target);

// The inverse of an affine 4 x 4 transform (linear part inverted by cofactors).
Eigen::Matrix4d inverseAffine(const Eigen::Matrix4d &transform);

// transform applied to a point.
inline Eigen::Vector3d transformPoint(const Eigen::Matrix4d &transform, const Eigen::Vector3d &point)
{
    return transform.topLeftCorner<3, 3>() * point + transform.topRightCorner<3, 1>();
}

// The point where the ray origin + t direction (t > 0) meets the plane
// normal . x + offset = 0. False for a ray parallel to the plane, a plane
// behind the origin, or a result that is not finite.
bool intersectRayPlane(const Eigen::Vector3d &origin, const Eigen::Vector3d &direction,
                       const Eigen::Vector3d &normal, double offset, Eigen::Vector3d *point);

// One observation of a GCP as the consistency check sees it.
struct GcpRay
{
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();    // camera centre (world)
    Eigen::Vector3d direction = Eigen::Vector3d::UnitZ(); // unit ray direction (world)
    Eigen::Vector3d bearing = Eigen::Vector3d::UnitZ();   // unit bearing (camera frame)
    Eigen::Matrix<double, 3, 4> matrix = Eigen::Matrix<double, 3, 4>::Zero(); // camera matrix at the pixel's time
};

// RANSAC over pairs of rays (mt19937 with its default seed, so deterministic):
// returns the candidate point that the most rays pass within threshold
// (radians, strictly) and, when given, its inlier indices (ascending) and
// count. With fewer than two rays, or when no candidate has an inlier, point
// is returned as given and the inlier list is empty.
Eigen::Vector3d triangulateRobust(const std::vector<GcpRay> &rays, double threshold, double failureProbability,
                                  const Eigen::Vector3d &point, std::vector<std::size_t> *inliers = nullptr,
                                  std::size_t *inlierCount = nullptr);
