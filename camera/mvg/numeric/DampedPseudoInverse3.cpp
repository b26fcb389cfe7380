#include "camera/mvg/numeric/DampedPseudoInverse3.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>

namespace mvg {

Eigen::Matrix3d DampedPseudoInverse3(const Eigen::Matrix3d &m, double damping)
{
    const Eigen::Matrix3d s = 0.5 * (m + m.transpose());
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(s);
    Eigen::Vector3d values = solver.eigenvalues();
    if (!values.allFinite())
        return Eigen::Matrix3d::Zero();
    values = values.cwiseMax(0.0);
    const double tolerance = 1e-12 * std::max(1.0, values.maxCoeff());
    const double mu = std::max(damping, 0.0);
    Eigen::Vector3d inverse;
    for (int i = 0; i < 3; ++i)
        inverse[i] = values[i] > tolerance ? 1.0 / (values[i] + mu) : 0.0;
    const Eigen::Matrix3d &q = solver.eigenvectors();
    const Eigen::Matrix3d result = q * inverse.asDiagonal() * q.transpose();
    return 0.5 * (result + result.transpose());
}

} // namespace mvg
