#pragma once

#include "align/qp/SparseBoxQp.h"

#include <array>
#include <cstdint>
#include <vector>

namespace align {

// Positions in P's value array of the 16 entries of one edge: (ia, ia), (ib, ib), (ia, ib),
// (ia, s), (ib, s) for the three coordinates d, then (s, s).
struct EdgeRefillOffsets
{
    std::array<std::int64_t, 16> offsets{};
};

// The quadratic program of the Cycle-Sync engine, built once per engine and refilled per solve.
struct CycleSyncQpWorkspace
{
    bool pattern_built = false;
    int num_position_vars = 0; // 3N
    int num_vars = 0;          // 3N + K
    qp::SparseBoxQp solver;
    qp::SparseBoxQp::SparseMatrix P; // upper triangle, compressed
    qp::SparseBoxQp::SparseMatrix A; // 3 x num_vars: the centroid rows
    Eigen::VectorXd c;
    Eigen::VectorXd b;
    Eigen::VectorXd x_l;
    Eigen::VectorXd x_u;
    std::vector<EdgeRefillOffsets> edge_offsets;
    std::vector<std::int64_t> tikhonov_offsets; // one per position variable
};

} // namespace align
