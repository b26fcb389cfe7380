#pragma once

#include <string>
#include <vector>

namespace align {

// Options of the TriP engine, copied whole into it.
struct GlobalSfM_TriP_Options
{
    double trip_cauchy_c = 0.1;               // Cauchy scale of closures, sync, distances, locations, acceptance
    double trip_min_sine = 0.05;              // upper bound of the adaptive minimum-sine threshold
    double trip_min_sine_floor = 0.005;       // hard floor of the minimum-sine threshold
    double trip_max_closure = 0.5;            // base closure-residual limit; ceiling of the coverage rescue
    bool trip_adaptive_closure = true;        // closure limit from a percentile of the candidate closures
    double trip_closure_percentile = 1.0;     // that percentile, as a fraction
    bool trip_coverage_rescue = true;         // admit the best triangle of each triangle-less edge and camera
    double trip_rescue_min_sine = 1e-4;       // shape floor of rescue candidates
    int trip_sync_max_iterations = 500;       // iteration cap of the primary Weiszfeld sweeps
    double trip_sync_tolerance = 1e-6;        // relative-step tolerance of the sweeps
    int trip_sync_eval_period = 5;            // period of the objective evaluations
    int trip_sync_min_iterations = 10;        // iterations before a fixed-point or converged exit
    int trip_sync_patience = 5;               // evaluations without improvement for the converged exit
    double trip_escape_threshold = 0.05;      // median pair residual above which the escape runs
    int trip_escape_max_iterations = 150;     // iteration cap of the escape sweeps
    double trip_sync_alpha = 0.5;             // relaxation of the fused Weiszfeld step
    double trip_max_log_ratio = 8.0;          // gate on the log-sine difference of two pool entries
    int trip_max_triangles_per_edge = 64;     // cap of retained triangles per camera edge
    int trip_min_component_triangles = 8;     // absolute size floor of a triangle component
    double trip_min_component_fraction = 0.0; // relative size floor of a triangle component
    int trip_location_max_iterations = 150;   // passes of the reweighted location solve
    double trip_location_tolerance = 1e-8;    // relative-change stop of those passes
    int trip_cg_max_iterations = 150;         // iteration cap of each conjugate-gradient solve
    double trip_cg_tolerance = 1e-9;          // relative-residual tolerance of each CG solve
    int trip_edge_min_triangles = 1;          // prefix triangles an edge needs to count as covered
    double trip_coverage_fraction = 1.0;      // share of cameras the largest covered component must reach
    bool trip_post_reweight = true;           // post-location reweighting of edges with large residuals
    double trip_post_reweight_residual_factor = 5.0; // residual threshold, times the median residual
    double trip_post_reweight_factor = 0.1;   // weight multiplier of an edge above that threshold
    bool trip_sign_flip_refinement = true;    // sign-flip refinement after location recovery
    double trip_sign_flip_max_fraction = 0.3; // largest suspect fraction for the flipped re-solve
    double trip_prior_weight_exponent = 1.0;  // exponent of a triangle's smallest edge prior weight
};

// The one option record of the translation solver (STE directions, TriDE, routing, TriP and the
// pure Cycle-Sync engine with its quadratic program). Angles named *_deg are degrees.
struct GlobalSfM_CycleSync_Options
{
    int ste_min_inliers = 12;          // minimum valid plane normals and inliers of the STE
    double ste_max_ratio = 0.1;        // limit of the STE's "ratio" gate
    double ste_residual_tol = 0.05;    // STE tolerance; divisor of the parallax-floor formula
    double ste_max_median_err = 1.0;   // limit of the STE's "median_err" gate
    int ste_subspace_dim = 2;          // subspace dimension of the STE
    std::vector<double> ste_tyler_schedule{2.0, 4.0, 8.0, 16.0}; // shrink factors of the Tyler runs
    double ste_base_noise_deg = 0.2;   // base angular noise, combined with the edge's rotation residual
    double ste_default_rot_res_deg = 0.3; // stands for the median rotation residual when none is known
    double ste_floor_factor = 0.15;    // factor of the parallax floor (> 0 to apply)
    double ste_sin_floor_min = 0.01;   // lower bound of the parallax floor (sine)
    double ste_sin_floor_max = 0.08;   // cap of the parallax floor (sine)
    double ste_min_plane_conc = 0.9;   // limit of the "plane_conc" gate
    double ste_dir_sigma_mult = 4.0;   // multiplier of the "dir_sigma" gate
    double ste_min_vote_margin = 0.3;  // limit of the "vote_margin" gate
    double ste_inlier_mult = 3.0;      // multiplier of the STE's inlier test
    int ci_init_samples = 1000;        // triangle draws per edge, initial cycle inconsistency
    int ci_weighted_samples = 1000;    // triangle draws per edge, weighted cycle inconsistency (>= 1)
    int ci_init_iterations = 5;        // reweighting passes of the initial inconsistency (<= 0: none)
    int wls_iterations = 20;           // weighted least-squares iterations (at least one runs)
    double wls_eps = 1e-8;             // additive term of the edge-weight denominator
    double sinmin = 0.6;               // minimum sine of the angle at the third pose of a triangle
    double ci_init_beta_max = 20.0;    // cap of the reweighting sharpness
    double wls_beta_init = 20.0;       // exponent of the initial edge weights
    double wls_beta = 4.0;             // exponent of the edge weights of each iteration
    double ci_weighted_beta = 20.0;    // exponent of the per-sample weights
    double wls_lambda_c = 10.0;        // constant c of the mixing factor t / (t + c)
    double wls_score_min = 1e-8;       // lower clamp of the mixed edge score
    double wls_score_max = 10.0;       // upper clamp of the mixed edge score
    bool sinmin_adaptive = true;       // two-pass adaptive conditioning threshold
    double sinmin_adaptive_cos_max = 0.95; // cap of the adaptive cosine threshold
    double sinmin_adaptive_quantile = 0.9; // quantile of the observed cosines
    bool wls_normalize_residuals = false;  // divide residuals by a robust edge scale
    int ci_seed = -1;                  // seed term of the per-edge generators of both inconsistencies
    bool tride_enable = true;          // run the TriDE refinement
    int tride_samples = 25;            // random normal pairs per edge and sweep
    int tride_sweeps = 4;              // maximum sweeps of both refinements
    double tride_beta = 15.0;          // sharpness of the triangle weights of the refinements
    double tride_amin = 0.001;         // minimum cross-product norm that still defines a plane
    double tride_tol_deg = 0.001;      // median direction change that stops the sweeps
    int tride_seed = 2026;             // seed term of the TriDE sweeps
    double tride_sigma_floor_deg = 1.0; // floor of the per-edge support-kernel sigma
    double tride_sigma_cap_deg = 30.0; // cap of the per-edge support-kernel sigma
    bool trip_enable = true;           // try TriP before the pure Cycle-Sync engine
    double trip_min_edge_support = 0.05; // smallest edge support fraction for which TriP is tried
    GlobalSfM_TriP_Options trip;       // option block of the TriP engine
    int piqp_max_iter = 1000;          // QP solver iteration cap
    double piqp_eps_abs = 1e-6;        // QP solver absolute tolerance
    double piqp_eps_rel = 1e-6;        // QP solver relative tolerance

    // Reports bad values, one message per field ("ci_weighted_samples=0 ..."). The one value that
    // cannot run, ci_weighted_samples < 1, is clamped to 1 and reported; the others stay as set,
    // since their readers define what happens outside the range.
    std::vector<std::string> Check();
};

} // namespace align
