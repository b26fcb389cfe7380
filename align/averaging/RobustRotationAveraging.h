#pragma once

#include "align/averaging/RelativeRotation.h"
#include "camera/mvg/Types.h"

#include <Eigen/Core>

#include <cstdint>
#include <map>

namespace mvg::rotation_averaging {

// Keeps the relative rotations that close at least one triangle of the pose graph with a
// composition error below maxAngleDeg, then those inside the largest 2-edge-connected component
// of what is left. Order and records are kept.
RelativeRotations inferRelativeRotationsByTriplets(const RelativeRotations &relatives, double maxAngleDeg = 5.0);

// L2 averaging after Martinec and Pajdla: the least-squares solution of R_j = R_ij R_i over the
// matrix entries (the lowest pose fixed to the identity, weighted by the pair weights), each
// block then projected onto the nearest rotation. Needs a connected graph; false otherwise.
bool solveRotationsL2(const RelativeRotations &relatives, std::map<IndexT, Eigen::Matrix3d> &rotations);

// L1 averaging after Chatterjee and Govindu: from the L2 start, repeated linearisation in the
// tangent space (up to 32 steps), each minimising the sum of residual norms by five rounds of
// iteratively reweighted least squares. False when the graph is not connected.
bool solveRotationsL1(const RelativeRotations &relatives, std::map<IndexT, Eigen::Matrix3d> &rotations);

// Method 1 (L1) or 2 (L2) after the triplet inference; usedPairs receives the (i, j) of the
// relative rotations that were averaged. False for another method, with nothing left to average
// or when the solver fails.
bool averageRotationsRobust(std::int32_t method, const RelativeRotations &relatives,
                            std::map<IndexT, Eigen::Matrix3d> &rotations, Pair_Set *usedPairs = nullptr);

} // namespace mvg::rotation_averaging
