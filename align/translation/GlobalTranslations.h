#pragma once

#include "align/translation/RelativeTranslations.h"

#include <Eigen/Core>

#include <map>

namespace align {

// Averaging of triplet relative translations into camera centres under known rotations. Each
// uses the motions of the largest 2-edge-connected component of their pose graph and gives the
// centre of every pose of that component; false when it covers fewer than three poses or the
// solver fails.

// L1: the linear program min sum |T_j - R_ij T_i - s_g t_ij| over the world-to-camera
// translations T (the lowest pose's fixed at zero) and one scale s_g >= 1 per triplet group.
// objective, when given, receives the optimal sum.
bool averageTranslationsL1(const RelativeMotionGroups &groups, const std::map<mvg::IndexT, Eigen::Matrix3d> &rotations,
                           std::map<mvg::IndexT, Eigen::Vector3d> &centres, double *objective = nullptr);


bool averageTranslationsChordal(const RelativeMotionGroups &groups,
                                const std::map<mvg::IndexT, Eigen::Matrix3d> &rotations, bool softL1,
                                std::map<mvg::IndexT, Eigen::Vector3d> &centres);

} // namespace align
