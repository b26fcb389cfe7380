#pragma once

#include <Eigen/Core>

#include <vector>

namespace mvg::robust {

// The points p with normal . p + offset = 0; normal has unit length.
struct Plane
{
    Eigen::Vector3d normal = Eigen::Vector3d::UnitZ();
    double offset = 0.0;
    double distance(const Eigen::Vector3d &p) const { return std::abs(normal.dot(p) + offset); }
};

// The plane through three points; for collinear or coincident points the
// normal is the right singular vector of the smallest singular value of
// [p2 - p0; p1 - p0].
Plane planeThroughThree(const Eigen::Vector3d &p0, const Eigen::Vector3d &p1, const Eigen::Vector3d &p2);

// The plane of least squares (smallest spread) through three or more points.
Plane planeLeastSquares(const std::vector<Eigen::Vector3d> &points);

// Least median of squares over three or more points: floor(log(1 - P) /
// log(1 - (1 - q)^3)) planes through three points drawn by a Mersenne
// Twister with seed 5489 (so the fit is deterministic), each scored by the
// residual of rank max(floor(N (1 - q)), 3) (clamped to N - 1), which lies
// beyond the three sampled points whose residuals are 0. The best plane is
// then refit by least squares on the points within its score. Exactly three
// points give the plane through them. Returns false for fewer than three.
bool leastMedianPlane(const std::vector<Eigen::Vector3d> &points, double outlierRatio, double probability,
                      Plane *plane);

} // namespace mvg::robust
