#pragma once

#include "align/averaging/RelativeRotation.h"
#include "camera/mvg/Types.h"

#include <Eigen/Core>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <vector>

namespace align {

// Estimates one global rotation per pose from the relative rotations and stores the angular
// residual (degrees) of every kept relative rotation under (smaller id, larger id). Method 3 is
// ACD with default options; methods 1 (L1) and 2 (L2) average the relative rotations that pass
// the triplet inference; unknown values fail with a line on the error stream. Returns false on every failure; residuals is
// cleared whenever there is at least one relative rotation. On success prints the residual
// histograms and statistics and, when keptPairs is given, stores the pairs the solver used.
bool GlobalRotationStage(std::int32_t method, const mvg::rotation_averaging::RelativeRotations &relatives,
                         const std::map<mvg::Pair, mvg::rotation_averaging::Relative_Pair_Hessian> &hessians,
                         bool verbose, std::map<mvg::IndexT, Eigen::Matrix3d> &global_rotations,
                         std::map<mvg::Pair, double> &rotation_residuals, mvg::Pair_Set *keptPairs = nullptr);

// The residual report of the rotation stage: 20-bin histograms over [0, largest] and [0, 5]
// degrees, then the minimum, mean, median and maximum. Nothing for an empty list.
void PrintRotationResiduals(std::ostream &os, const std::vector<float> &residuals);

} // namespace align
