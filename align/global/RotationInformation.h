#pragma once

#include "camera/mvg/cameras/IntrinsicBase.h"
#include "camera/mvg/geometry/Pose3.h"

#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace mvg::sfm {

using Matrix6d = Eigen::Matrix<double, 6, 6>;
using Vector6d = Eigen::Matrix<double, 6, 1>;

// The conditioned rotation information of a 6x6 pose Hessian (rotation rows 0-2, position rows
// 3-5): the position is eliminated by a Schur complement (its block inverted by the damped
// pseudo-inverse), the result must not be too indefinite (smallest eigenvalue at least
// -0.001 * max(largest, 1)) and must have an eigenvalue above 1e-8; eigenvalues are raised to
// 1e-8. Returns false (rotation untouched) when any of this fails.
bool ConditionRotationHessian(const Matrix6d &H, Eigen::Matrix3d *rotation);

// The inputs of the numerical rotation information of a pose pair: the first pose is the
// identity, the second the relative pose; u1, u2 are undistorted pixels, kept the columns used.
struct TwoViewObservations
{
    const cameras::IntrinsicBase *cameraI = nullptr;
    const cameras::IntrinsicBase *cameraJ = nullptr;
    std::vector<Eigen::Vector2d> pixelsI, pixelsJ;     // kept undistorted pixels
    std::vector<Eigen::Vector3d> bearingsI, bearingsJ; // their unit bearings

    TwoViewObservations(const cameras::IntrinsicBase &cameraI, const cameras::IntrinsicBase &cameraJ,
                        const Eigen::Matrix<double, 2, Eigen::Dynamic> &u1,
                        const Eigen::Matrix<double, 2, Eigen::Dynamic> &u2, const std::vector<std::uint32_t> &kept);
};

// The sum of squared pixel residuals of the kept correspondences with the second pose moved by
// delta = (omega, tau): rotation R * Exp(omega), centre C + tau. Points are triangulated by DLT;
// depths are floored at depthFloor.
double TwoViewReprojectionCost(const Vector6d &delta, const geometry::Pose3 &pose,
                               const TwoViewObservations &observations, double depthFloor);

// The rotation information of a pose pair by central differences of TwoViewReprojectionCost
// (73 evaluations), conditioned as ConditionRotationHessian does. out is the identity first and
// holds the result on success; returns whether the result is finite.
bool NumericRotationHessian(const geometry::Pose3 &pose, const TwoViewObservations &observations,
                            Eigen::Matrix3d *out);

// Step sizes of NumericRotationHessian for a relative pose whose centre has length r: position
// steps and depth floor (0.01 r and 1e-6 r above r = 0.001, else 1e-5 and 1e-9).
void NumericHessianSteps(double r, double *positionStep, double *depthFloor);

} // namespace mvg::sfm
