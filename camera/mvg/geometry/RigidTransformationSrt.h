#pragma once

#include <Eigen/Core>

namespace mvg::geometry {

// Finds scale S, rotation R and translation t with x2 ~ S * R * x1 + t in the
// least-squares sense (x1, x2: 3 x N, corresponding columns). Fails (false)
// with fewer than three points, when the best fit is a reflection, or when S
// is below 2^-52.
bool FindRTS(const Eigen::MatrixXd &x1, const Eigen::MatrixXd &x2, double *S, Eigen::Vector3d *t,
             Eigen::Matrix3d *R);

// Refines S, R, t from their current values by Levenberg-Marquardt on the
// point residuals x2 - (S * R * x1 + t).
void Refine_RTS(const Eigen::MatrixXd &x1, const Eigen::MatrixXd &x2, double *S, Eigen::Vector3d *t,
                Eigen::Matrix3d *R);

} // namespace mvg::geometry
