#pragma once

#include <Eigen/Core>

namespace mvg {

// Returns the damped pseudo-inverse of the symmetric part of m: eigenvalues
// are clamped at 0, and each e above 1e-12 * max(1, largest) contributes
// 1 / (e + max(damping, 0)), the others 0; the result is symmetrised. Returns
// the zero matrix when an eigenvalue is not finite. Never throws.
Eigen::Matrix3d DampedPseudoInverse3(const Eigen::Matrix3d &m, double damping);

} // namespace mvg
