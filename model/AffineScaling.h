#pragma once

#include <Eigen/Core>

// The symmetric scaling part S of the linear part A = R S of t (R a
// rotation), as Eigen's Transform::computeRotationScaling decomposes it.
Eigen::Matrix3d affineScaling(const Eigen::Matrix<double, 3, 4> &t);
// The mean of S's diagonal: k for a rotation with uniform scale k.
double affineScaleFactor(const Eigen::Matrix<double, 3, 4> &t);
