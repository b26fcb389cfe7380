#pragma once

#include "align/averaging/ACDOptions.h"
#include "align/averaging/RelativeRotation.h"
#include "camera/mvg/Types.h"

#include <Eigen/Core>

#include <map>

namespace mvg::sfm {

// Global rotation averaging of relative rotations: triplet pre-filter, largest
// 2-edge-connected component, ACD initialisation (isotropic and anisotropic),
// AIRLS refinement and a final cleanup. Same result for any thread count.
class GlobalSfM_ACD_RotationSolver
{
public:
    // Writes the "[ACD" log lines when set (the component routine always writes).
    bool verbose = false;

    explicit GlobalSfM_ACD_RotationSolver(bool verbose_ = false) : verbose(verbose_) {}

    // Computes one rotation per pose of the cleaned graph into global_rotations
    // (R_j = R_ij · R_i, first pose the identity). relatives keeps the edges that
    // survived; rejected_out (may be null) receives the robustly rejected edges
    // still in the graph. Returns false on every failure exit.
    bool Run(rotation_averaging::RelativeRotations &relatives,
             const std::map<Pair, rotation_averaging::Relative_Pair_Hessian> &hessians,
             std::map<IndexT, Eigen::Matrix3d> &global_rotations, const ACDOptions &options,
             Pair_Set *rejected_out) const;
};

} // namespace mvg::sfm
