#pragma once

#include "align/cyclesync/DirectionGraphTopology.h"
#include "align/cyclesync/GlobalSfM_CycleSync_Options.h"
#include "camera/mvg/Types.h"
#include "camera/mvg/matching/IndMatch.h"
#include "camera/mvg/sfm/Features_Provider.h"
#include "camera/mvg/sfm/Matches_Provider.h"
#include "camera/mvg/sfm/SfM_Data.h"

#include <Eigen/Core>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace mvg::system {
class C_Progress;
class Timer;
}

namespace align {

using CycleSyncDirectionMap = std::map<mvg::Pair, Eigen::Vector3d>;
using CycleSyncCentreMap = std::map<mvg::IndexT, Eigen::Vector3d>;

// One candidate direction of an edge, from its first pose towards its second.
struct TriDECandidate
{
    Eigen::Vector3d direction = Eigen::Vector3d::Zero();
    double support = 0.0;          // mean kernel agreement with the edge's epipolar planes, [0, 1]
    double score = 0.0;            // support times the cheirality vote margin
    bool cheirality_voted = false; // false for the candidates the driver makes from TriDE results
};
using TriDECandidateMap = std::map<mvg::Pair, std::vector<TriDECandidate>>;

// One matched ray pair of an edge, in the world frame.
struct RayPair
{
    Eigen::Vector3d ray_i = Eigen::Vector3d::Zero();
    Eigen::Vector3d ray_j = Eigen::Vector3d::Zero();
    Eigen::Vector3d normal = Eigen::Vector3d::Zero(); // ray_i x ray_j, not normalised
    double sin2 = 0.0;                                // squared norm of normal
};

// Diagnostics of one edge of the world-direction stage.
struct EdgeOutcome
{
    double rot_res_deg = -1.0;
    bool ste_success = false;
    bool has_candidates = false;
    std::int32_t valid_normals = 0;
    std::int32_t inliers = 0;
    std::int32_t guard_skipped = 0;
    std::int32_t triangulation_failed = 0;
    bool parallax_floor_rescued = false;
    std::int32_t matched_rays = 0;
    double sin_phi_p50 = 0.0;
    double sin_phi_p90 = 0.0;
    double parallax_floor = 0.0;
    std::int32_t vote_pos = 0;
    std::int32_t vote_neg = 0;
    std::int32_t mixed_depth = 0;
    bool guard_only_accept = false;
    std::int32_t tyler_iterations = 0;
    double tyler_final_change = std::numeric_limits<double>::infinity();
    std::int32_t gate = 0;
};

// Result of the TriDE sweeps: final direction and misfit per refined edge.
struct TriDEResult
{
    CycleSyncDirectionMap directions;
    std::map<mvg::Pair, double> misfit;
};

// Support score of a candidate, in [0, 1]: max(0.25 support, score) capped at 1, else the
// support capped at 1, else 0.
double CandidateSupportScore(const TriDECandidate &candidate);
// Linearly interpolated quantile (q clamped to [0, 1]); 0 for no values.
double ComputeQuantile(std::vector<double> values, double q);
// True when all three coordinates are finite.
bool IsFinite3(const Eigen::Vector3d &v);
// Printed name of an STE gate code ("none" ... "zero_vote_bad"), "?" outside 0..10.
const char *EdgeGateName(int gate);

// Per pose pair (smaller id, larger id), the view pairs of the matches that observe it, the
// first view pair with the most matches first. Pairs within one pose are skipped. A matched
// view missing from the scene raises std::out_of_range.
std::map<mvg::Pair, std::vector<mvg::Pair>> BuildPoseEdgeViewPairs(const mvg::sfm::SfM_Data &scene,
                                                                    const mvg::sfm::Matches_Provider &matches);

// Appends d ({d, s, s, true}, s the mean kernel agreement with the pool's planes) unless a
// candidate of the list lies within |cos| 0.9995 of it.
void AddDirectionCandidate(std::vector<TriDECandidate> &list, const std::vector<RayPair> &pool, double two_sigma_sq,
                           const Eigen::Vector3d &d);

// Normalises every entry and puts it under the key (smaller, larger), negated when swapped; a
// later entry replaces an earlier one with the same key.
void CanonicalizeDirectionMap(CycleSyncDirectionMap &directions);

// Weighted vote of the directions against the cheirality snapshot; negates every direction when
// the disagreeing weight is larger.
void ApplyGlobalChiralityConsensus(CycleSyncDirectionMap &world_directions,
                                   const CycleSyncDirectionMap &cheirality_snapshot,
                                   const TriDECandidateMap &edge_candidates, bool verbose);

// Puts the centres into a robust frame: centred on the mean of the finite centres and divided by
// the length at the 90th percentile (at least 1e-6). Non-finite centres are shifted and scaled too.
void NormalizeCentres(CycleSyncCentreMap &centres);

// Translation averaging by cycle-consistent directions: world-frame edge directions from the
// matched bearings, TriDE refinement, sign synchronisation, then the camera centres from the TriP
// engine or the pure Cycle-Sync engine, written back into the scene.
class GlobalSfM_CycleSync_Solver
{
public:
    GlobalSfM_CycleSync_Solver(bool verbose, const std::string &logging_file);
    virtual ~GlobalSfM_CycleSync_Solver() = default;

    bool verbose = false;
    std::string logging_file;
    mvg::system::C_Progress *progress = nullptr; // may be null; not owned

    // Computes the centres of the posed views and writes them into the scene; rebuilds
    // triangulation_matches. The scene and triangulation_matches change only when centres were
    // found. False on missing residuals, cancellation, no direction, failed solvers, or when no
    // pair of matches survives for triangulation.
    bool solve(mvg::sfm::SfM_Data &scene, const mvg::sfm::Features_Provider *features,
               const mvg::sfm::Matches_Provider *matches, const std::map<mvg::IndexT, Eigen::Matrix3d> &global_rotations,
               mvg::matching::PairWiseMatches &triangulation_matches, const GlobalSfM_CycleSync_Options &options,
               const std::map<mvg::Pair, double> *rotation_residuals) const;

    CycleSyncDirectionMap BuildWorldDirectionsTriDE(
        const mvg::sfm::SfM_Data &scene, const mvg::sfm::Features_Provider *features,
        const mvg::sfm::Matches_Provider *matches, const std::map<mvg::IndexT, Eigen::Matrix3d> &global_rotations,
        const std::map<mvg::Pair, std::vector<mvg::Pair>> &edge_view_pairs, const GlobalSfM_CycleSync_Options &options,
        const std::map<mvg::Pair, double> *rotation_residuals, std::map<mvg::Pair, double> &edge_rotation_residuals,
        std::vector<mvg::Pair> &no_pool_edges, std::map<mvg::Pair, std::vector<Eigen::Vector3d>> &edge_normals,
        TriDECandidateMap &edge_candidates, std::map<mvg::Pair, double> &edge_kernel_sigma) const;

    TriDEResult RunTriDE(const DirectionGraphTopology &topology,
                         std::map<mvg::Pair, std::vector<Eigen::Vector3d>> edge_normals,
                         const CycleSyncDirectionMap &world_directions, const TriDECandidateMap &edge_candidates,
                         const std::map<mvg::Pair, double> &edge_kernel_sigma,
                         const GlobalSfM_CycleSync_Options &options) const;

    // Returns the number of edges rescued from their first candidate; prunes rejected edges.
    unsigned RefineDirectionsHardSelection(const DirectionGraphTopology &topology, TriDECandidateMap &edge_candidates,
                                           CycleSyncDirectionMap &world_directions,
                                           const GlobalSfM_CycleSync_Options &options) const;

    void SynchronizeDirectionSigns(const DirectionGraphTopology &topology, const std::vector<bool> &edge_has_direction,
                                   CycleSyncDirectionMap &world_directions, const TriDECandidateMap &edge_candidates,
                                   bool verbose) const;

    // Routing with fallback and retry; fills centres and returns true when an attempt succeeded.
    // Releases the topology.
    bool SolveCentres(const CycleSyncDirectionMap &world_directions, DirectionGraphTopology &topology,
                      const std::vector<bool> &edge_has_direction, const std::map<mvg::Pair, double> &edge_weights,
                      const mvg::Pair_Set &fresh_pick_edges, const GlobalSfM_CycleSync_Options &options,
                      CycleSyncCentreMap &centres) const;

    // Normalises the centres, writes the solved poses into the scene (withdrawing the others) and
    // rebuilds triangulation_matches; false when no pair of matches survives.
    bool WriteBack(CycleSyncCentreMap &centres, const CycleSyncDirectionMap &world_directions,
                   const std::map<mvg::IndexT, Eigen::Matrix3d> &global_rotations, mvg::sfm::SfM_Data &scene,
                   const mvg::sfm::Matches_Provider &matches, mvg::matching::PairWiseMatches &triangulation_matches,
                   const mvg::system::Timer &total_timer) const;

protected:
    // One engine attempt each; true with the engine's centres copied out. Virtual as test seams.
    virtual bool RunTriPEngine(const CycleSyncDirectionMap &directions, const std::map<mvg::Pair, double> &priors,
                               const GlobalSfM_CycleSync_Options &options, CycleSyncCentreMap &centres) const;
    virtual bool RunCycleSyncEngine(const CycleSyncDirectionMap &directions,
                                    const GlobalSfM_CycleSync_Options &options, CycleSyncCentreMap &centres) const;

private:
    bool canceled() const;
};

} // namespace align
