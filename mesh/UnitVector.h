#pragma once

#include <cmath>

#include <Eigen/Core>

// The unit vector of v in single precision, or zero when v has no length.
inline Eigen::Vector3f unitOrZero(const Eigen::Vector3f &v)
{
    const float squared = v.squaredNorm();
    return squared > 0.0f ? Eigen::Vector3f(v / std::sqrt(squared)) : Eigen::Vector3f::Zero();
}
