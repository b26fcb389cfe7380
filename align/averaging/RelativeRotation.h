#pragma once

#include "camera/mvg/Types.h"

#include <Eigen/Core>

#include <vector>

namespace mvg::rotation_averaging {

// The relative rotation of a pose pair: R_j = Rij · R_i (Rij maps pose i's
// frame into pose j's), with the pair's weight.
struct RelativeRotation
{
    IndexT i = 0;
    IndexT j = 0;
    Eigen::Matrix3d Rij = Eigen::Matrix3d::Identity();
    float weight = 1.0f;

    RelativeRotation() = default;
    RelativeRotation(IndexT i_, IndexT j_, const Eigen::Matrix3d &Rij_ = Eigen::Matrix3d::Identity(),
                     float weight_ = 1.0f)
        : i(i_), j(j_), Rij(Rij_), weight(weight_)
    {
    }
};

using RelativeRotations = std::vector<RelativeRotation>;

// The rotation information of a pose pair, expressed for the pair's own order.
struct Relative_Pair_Hessian
{
    // Producer codes of the information.
    enum Producer : int { None = 0, BundleAdjustment = 1, NumericalFallback = 2 };

    // Symmetric 3x3 information (Hessian) of the relative rotation.
    Eigen::Matrix3d hessian = Eigen::Matrix3d::Zero();
    // 1 = two-view bundle adjustment, 2 = numerical fallback, 0 = none.
    int producer = None;
};

} // namespace mvg::rotation_averaging
