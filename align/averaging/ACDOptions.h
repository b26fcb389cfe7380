#pragma once

#include <cstdint>

namespace mvg::sfm {

// Methods of the ACD rotation solver.
enum ACDMethod : int {
    ACD = 0,      // anisotropic ACD from the identity only, no refinement
    ACDAIRLS = 1, // ACD initialisation, then the AIRLS race and the rejection test
};

// Options of GlobalSfM_ACD_RotationSolver; a default record is what the engine passes.
// Angles are radians unless the name ends in deg.
struct ACDOptions
{
    // ACD or ACDAIRLS; any other value initialises like ACDAIRLS but refines nothing.
    int method = ACDAIRLS;
    // Sweep cap of one ACD run; <= 0 runs no sweep.
    int acd_max_sweeps = 300;
    // An ACD run stops after the first sweep whose largest change is below it.
    double acd_tolerance = 1e-8;
    // Starts per ACD call counting the given one; below 2 adds no identity start.
    int acd_num_starts = 1;
    // Outer iterations of AIRLS; <= 0 runs nothing.
    int airls_max_iterations = 300;
    // AIRLS stops when the largest node update is below it (radians).
    double airls_update_tolerance = 1e-8;
    // Conjugate-gradient iterations per AIRLS step.
    int pcg_max_iterations = 400;
    // Floor of the robust scale (radians); clamped to 5 degrees when not > 0 or not finite.
    double tau_min = 0.08726646259971647;
    // Loop error (degrees) above which a triangle is bad; <= 0 disables the pre-filter.
    double triplet_max_error_deg = 10.0;
    // Seed of the node-order generator of the sweeps.
    uint32_t acd_seed = 0;
    // Runs the isotropic ACD before the anisotropic cascade.
    bool use_isotropic_preinitialization = true;
    // Runs the anisotropic ACD (cold start or cascade).
    bool run_anisotropic_acd_initialization = true;
    // Adds the maximum-spanning-tree start to every ACD call.
    bool acd_spanning_tree_start = true;
    // Chooses between candidates by median residual (else by robust objective).
    bool select_by_median_residual = true;
    // Conjugates each edge's information by the rotation of its first pose.
    bool rotate_edge_information = true;
    // Edge weights are clamped into [1/max, max]; replaced by 5 when < 1 or not finite.
    double max_edge_weight = 5.0;
    // Identity blend of bundle-adjustment information, clamped to [0, 1].
    double information_blend_ceres = 0.3;
    // Identity blend of all other information, clamped to [0, 1].
    double information_blend_fallback = 0.5;
    // Damping added to the AIRLS node blocks (floored at 1e-12).
    double airls_damping = 1e-6;
    // Residual (degrees) above which an edge is rejected; <= 0 means no limit.
    double airls_max_residual_deg = 90.0;
    // Cap on the largest node update of an AIRLS step (radians); <= 0 means no cap.
    double airls_max_step = 0.5;
    // Smallest accepted robust weight factor; negative values act as 0.
    double airls_min_weight = 0.001;
};

} // namespace mvg::sfm
