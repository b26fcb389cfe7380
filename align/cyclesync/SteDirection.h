#pragma once

#include <Eigen/Core>

#include <vector>

namespace align {

// Why an STE estimate was refused; the names are what callers print for each value.
enum SteGate : int
{
    kSteGateNone = 0,           // "none"
    kSteGateInput = 1,          // "input": no matches, unequal counts, or no usable shrink factor
    kSteGateTooFewNormals = 2,  // "too_few_normals"
    kSteGateEig = 3,            // "eig"
    kSteGatePlaneConc = 4,      // "plane_conc"
    kSteGateDirSigma = 5,       // "dir_sigma"
    kTooFewInliers = 6,         // "inliers"
    kSteGateRatio = 7,          // "ratio"
    kSteGateMedianErr = 8,      // "median_err"
    kSteGateVoteMargin = 9,     // "vote_margin"
    kSteGateZeroVoteBad = 10    // "zero_vote_bad"
};

// Returns the printed name of a gate ("none" ... "zero_vote_bad"), "unknown" outside 0..10.
const char *SteGateName(int gate);

// Options of computeSteDirection. Angles named *_deg are degrees; parallax limits are sines.
struct SteOptions
{
    int ste_subspace_dim = 2;                         // only 2 is used
    std::vector<double> ste_gammas{2.0, 4.0, 8.0, 16.0}; // shrink factors tried in order (finite, > 1)
    int ste_min_inliers = 12;                         // minimum valid normals and minimum inliers
    double ste_min_inlier_ratio = 0.1;                // minimum inliers / valid normals
    double ste_inlier_threshold = 0.05;               // floor of the residual threshold; selection threshold
    double ste_threshold_sigmas = 3.0;                // multiplier of the noise-propagated threshold
    double ste_max_median_residual = 1.0;             // maximum median normalised residual
    double ste_sin_parallax_min = 0.03;               // base of the parallax floor and its rescue value
    double ste_sin_parallax_cap = 0.15;               // cap of the parallax floor
    double ste_bearing_sigma_deg = 0.25;              // bearing noise
    double ste_floor_sigma_deg = 0.0;                 // noise of the parallax floor; <= 0: the bearing noise
    double ste_floor_factor = 0.5;                    // factor of the noise-driven floor; <= 0 disables it
    double ste_min_plane_concentration = 0.9;         // minimum share of the scatter in the fitted plane
    double ste_max_dir_sigma_deg = 4.0;               // maximum direction uncertainty
    double ste_min_vote_margin = 0.3;                 // minimum relative margin of the cheirality vote
};

struct SteResult
{
    Eigen::Vector3d direction = Eigen::Vector3d::Zero(); // unit, from the first camera to the second
    int observations = 0;
    int validNormals = 0;
    int inliers = 0;
    double inlierRatio = 0.0;
    double medianResidual = 0.0; // set to +infinity at the start of every call
    double gamma = 0.0;
    double selectionThreshold = 0.0; // +infinity at the start
    int frontVotes = 0;
    int behindVotes = 0;
    int mixedDepth = 0;
    bool zeroVoteAccept = false;
    int tylerIterations = 0;
    double tylerChange = 0.0;    // +infinity at the start
    double planeConcentration = 0.0;
    double dirSigmaDeg = 0.0;    // +infinity at the start
    double parallaxFloor = 0.0;
    int guardSkipped = 0;
    int triangulationFailed = 0;
    bool parallaxFloorRescue = false;
    int gate = kSteGateNone;
    bool success = false;
};

// Returns the bearing noise in radians (1e-6 degree when the option is not above 1e-6).
double SteBearingSigma(const SteOptions &options);
// Returns the parallax floor (a sine) before any rescue: 0.087266 with the defaults.
double SteParallaxFloor(const SteOptions &options);
// Returns the residual threshold of a normal whose bearings have the given parallax sine:
// 0.05236 for a sine of 0.5 with the defaults.
double SteInlierThreshold(double parallaxSine, const SteOptions &options);

// Robust unit baseline direction of one camera pair from its matched world-frame bearings
// (column j of first and of second belong to match j), by the subspace-constrained Tyler
// estimator on the epipolar-plane normals, signed by cheirality. Refusals are results (gate).
// verbose (may be null) gates the one warning about ste_subspace_dim. Thread-safe.
SteResult computeSteDirection(const bool *verbose, const Eigen::Matrix3Xd &first, const Eigen::Matrix3Xd &second,
                              const SteOptions &options);

} // namespace align
