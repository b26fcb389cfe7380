// The translation solver's driver: edge view pairs, directions and their refinement, signs and
// weights, then routing between the engines and the write-back into the scene.
#include "align/cyclesync/GlobalSfM_CycleSync_Solver.h"

#include "align/cyclesync/GlobalSfM_CycleSync_Engine.h"
#include "align/trip/GlobalSfM_TriP_Engine.h"
#include "camera/mvg/graph/CleanGraph.h"
#include "camera/mvg/sfm/SfM_Filters.h"
#include "camera/mvg/system/C_Progress.h"
#include "camera/mvg/system/Timer.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>
#include <stdexcept>

namespace align {

namespace {

double Seconds(const mvg::system::Timer &timer)
{
    return std::floor(timer.elapsedMs()) / 1000.0;
}

mvg::Pair Canonical(const mvg::Pair &p)
{
    return p.second < p.first ? mvg::Pair(p.second, p.first) : p;
}

} // namespace

double CandidateSupportScore(const TriDECandidate &candidate)
{
    const double quarter = 0.25 * candidate.support;
    const double m = quarter > candidate.score ? quarter : candidate.score;
    if (std::isfinite(m) && m > 0.0)
        return std::min(m, 1.0);
    return candidate.support > 0.0 ? std::min(candidate.support, 1.0) : 0.0;
}

double ComputeQuantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0.0;
    q = std::clamp(q, 0.0, 1.0);
    if (values.size() == 1)
        return values.front();
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double pos = static_cast<double>(n - 1) * q;
    const auto lo = static_cast<std::size_t>(pos);
    const std::size_t hi = std::min(lo + 1, n - 1);
    const double f = pos - static_cast<double>(lo);
    return f * values[hi] + (1.0 - f) * values[lo];
}

bool IsFinite3(const Eigen::Vector3d &v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

const char *EdgeGateName(int gate)
{
    static const char *const names[] = {"none", "input",      "too_few_normals", "eig",         "plane_conc",   "dir_sigma",
                                        "inliers", "ratio", "median_err",      "vote_margin", "zero_vote_bad"};
    return gate >= 0 && gate <= 10 ? names[gate] : "?";
}

std::map<mvg::Pair, std::vector<mvg::Pair>> BuildPoseEdgeViewPairs(const mvg::sfm::SfM_Data &scene,
                                                                    const mvg::sfm::Matches_Provider &matches)
{
    std::map<mvg::Pair, std::vector<mvg::Pair>> pairs;
    std::map<mvg::Pair, std::size_t> most;
    for (const auto &entry : matches.pairWise_matches_)
    {
        const mvg::IndexT pi = scene.views.at(entry.first.first)->id_pose;
        const mvg::IndexT pj = scene.views.at(entry.first.second)->id_pose;
        if (pi == pj)
            continue;
        const mvg::Pair key(std::min(pi, pj), std::max(pi, pj));
        std::vector<mvg::Pair> &list = pairs[key];
        list.push_back(entry.first);
        std::size_t &best = most[key];
        if (entry.second.size() > best)
        {
            best = entry.second.size();
            if (list.size() > 1)
                std::swap(list.front(), list.back());
        }
    }
    return pairs;
}

void ApplyGlobalChiralityConsensus(CycleSyncDirectionMap &world_directions,
                                   const CycleSyncDirectionMap &cheirality_snapshot,
                                   const TriDECandidateMap &edge_candidates, bool verbose)
{
    double agree = 0.0;
    double disagree = 0.0;
    for (const auto &entry : world_directions)
    {
        const auto snapshot = cheirality_snapshot.find(entry.first);
        if (snapshot == cheirality_snapshot.end())
            continue;
        double w = 0.1;
        const auto candidates = edge_candidates.find(entry.first);
        if (candidates != edge_candidates.end() && !candidates->second.empty())
            w = std::clamp(candidates->second.front().support, 0.0, 1.0);
        (entry.second.dot(snapshot->second) >= 0.0 ? agree : disagree) += w;
    }
    if (disagree > agree)
    {
        for (auto &entry : world_directions)
            entry.second = -entry.second;
        if (verbose)
            std::cout << "[SignSync] Global chirality consensus flipped all directions (" << disagree << " vs " << agree
                      << " weighted votes)." << std::endl;
    }
    else if (verbose)
    {
        std::cout << "[SignSync] Global chirality consensus kept the sync (margin: agree=" << agree
                  << " disagree=" << disagree << " weighted votes)." << std::endl;
    }
}

void NormalizeCentres(CycleSyncCentreMap &centres)
{
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    std::size_t finite = 0;
    for (const auto &entry : centres)
        if (IsFinite3(entry.second))
        {
            mean += entry.second;
            ++finite;
        }
    if (finite == 0)
        return;
    mean /= static_cast<double>(finite);
    std::vector<double> lengths;
    lengths.reserve(finite);
    for (auto &entry : centres)
    {
        entry.second -= mean;
        if (IsFinite3(entry.second))
            lengths.push_back(entry.second.norm());
    }
    std::sort(lengths.begin(), lengths.end());
    const std::size_t n = lengths.size();
    const std::size_t k = std::min(n - 1, static_cast<std::size_t>(std::floor(0.9 * static_cast<double>(n))));
    const double s = lengths[k] > 1e-6 ? lengths[k] : 1e-6;
    for (auto &entry : centres)
        entry.second /= s;
}

GlobalSfM_CycleSync_Solver::GlobalSfM_CycleSync_Solver(bool verbose_, const std::string &logging_file_)
    : verbose(verbose_), logging_file(logging_file_)
{
}

bool GlobalSfM_CycleSync_Solver::canceled() const
{
    return progress && progress->isCanceled();
}

bool GlobalSfM_CycleSync_Solver::solve(mvg::sfm::SfM_Data &scene, const mvg::sfm::Features_Provider *features,
                                       const mvg::sfm::Matches_Provider *matches,
                                       const std::map<mvg::IndexT, Eigen::Matrix3d> &global_rotations,
                                       mvg::matching::PairWiseMatches &triangulation_matches,
                                       const GlobalSfM_CycleSync_Options &options_in,
                                       const std::map<mvg::Pair, double> *rotation_residuals) const
{
    // 0. Entry check.
    if (!rotation_residuals || rotation_residuals->empty())
    {
        std::cerr << "[Cycle-Sync] Missing rotation residuals: the rotation graph is required to build the STE edge set."
                  << std::endl;
        return false;
    }
    if (!features || !matches)
        throw std::invalid_argument("GlobalSfM_CycleSync_Solver::solve needs the features and the matches");

    // 1. Options.
    GlobalSfM_CycleSync_Options options = options_in;
    bool clamped = false;
    if (!std::isfinite(options.tride_beta) || options.tride_beta < 0.0)
    {
        options.tride_beta = 15.0;
        clamped = true;
    }
    if (!std::isfinite(options.tride_amin) || !(options.tride_amin > 0.0))
    {
        options.tride_amin = 0.001;
        clamped = true;
    }
    if (clamped && verbose)
        std::cerr << "[Cycle-Sync] Out-of-domain option(s) clamped (tride_beta / tride_amin)." << std::endl;
    if (verbose)
        std::cout << "\n[Cycle-Sync] Global translations computation" << std::endl;
    const mvg::system::Timer totalTimer;

    // 2. View pairs per pose pair.
    const std::map<mvg::Pair, std::vector<mvg::Pair>> pose_edge_view_pairs = BuildPoseEdgeViewPairs(scene, *matches);

    // 3. World directions.
    const mvg::system::Timer directionTimer;
    std::map<mvg::Pair, double> edge_rotation_residuals;
    std::vector<mvg::Pair> no_pool_edges;
    std::map<mvg::Pair, std::vector<Eigen::Vector3d>> edge_normals;
    TriDECandidateMap edge_candidates;
    std::map<mvg::Pair, double> edge_kernel_sigma;
    CycleSyncDirectionMap world_directions = BuildWorldDirectionsTriDE(
        scene, features, matches, global_rotations, pose_edge_view_pairs, options, rotation_residuals,
        edge_rotation_residuals, no_pool_edges, edge_normals, edge_candidates, edge_kernel_sigma);
    if (canceled())
        return false;
    if (verbose)
    {
        std::cout << "[Cycle-Sync] Build world directions time: " << Seconds(directionTimer) << " seconds" << std::endl;
        if (!no_pool_edges.empty())
            std::cout << "[Cycle-Sync] Suspect edges (no pool): " << no_pool_edges.size() << std::endl;
        if (!edge_rotation_residuals.empty())
        {
            std::vector<double> known;
            for (const auto &entry : edge_rotation_residuals)
                if (entry.second >= 0.0)
                    known.push_back(entry.second);
            std::cout << "[Cycle-Sync] Edge rotation residuals: " << edge_rotation_residuals.size() << " edges";
            if (!known.empty())
                std::cout << "  median=" << ComputeQuantile(known, 0.5)
                          << " max=" << *std::max_element(known.begin(), known.end()) << " deg";
            std::cout << "  (no residual input: " << edge_rotation_residuals.size() - known.size() << ")" << std::endl;
        }
    }
    if (world_directions.empty())
    {
        if (verbose)
            std::cerr << "[Cycle-Sync] No valid pairwise directions were assembled." << std::endl;
        return false;
    }

    // 4. Snapshot and topology.
    const CycleSyncDirectionMap cheirality_snapshot = world_directions;
    DirectionGraphTopology topology = BuildDirectionGraphTopology(world_directions);
    if (verbose && !logging_file.empty())
        std::cout << "[Cycle-Sync] shared topology: poses=" << topology.poses.size()
                  << " edges=" << topology.edges.size() << " triangles=" << topology.triangles.size() << std::endl;

    // 5. TriDE refinement.
    if (options.tride_enable)
    {
        const mvg::system::Timer refineTimer;
        const TriDEResult refined = RunTriDE(topology, std::move(edge_normals), world_directions, edge_candidates,
                                             edge_kernel_sigma, options);
        for (const auto &entry : refined.directions)
        {
            const Eigen::Vector3d &d = entry.second;
            world_directions[entry.first] = d;
            const double misfit = refined.misfit.at(entry.first);
            const auto list = edge_candidates.find(entry.first);
            if (list != edge_candidates.end() && !list->second.empty() &&
                std::abs(d.dot(list->second.front().direction)) < 0.9995)
            {
                const double s = std::clamp(1.0 - misfit, 0.0, 1.0);
                list->second.insert(list->second.begin(), TriDECandidate{d, s, s, false});
            }
        }
        RefineDirectionsHardSelection(topology, edge_candidates, world_directions, options);
        if (verbose)
            std::cout << "[Cycle-Sync] TriDE refinement time: " << Seconds(refineTimer) << " seconds" << std::endl;
    }
    edge_normals.clear();

    // 6. Canonical directions.
    CanonicalizeDirectionMap(world_directions);
    if (verbose)
        for (const auto &entry : cheirality_snapshot)
            if (entry.first.second < entry.first.first)
            {
                std::cout << "[Cycle-Sync] Note: cheirality snapshot carries a non-canonical key; mirror vote may be "
                             "unreliable."
                          << std::endl;
                break;
            }

    // 7. Canonical, ordered candidate lists.
    {
        TriDECandidateMap canonical;
        for (auto &entry : edge_candidates)
        {
            const bool swapped = entry.first.second < entry.first.first;
            if (swapped)
                for (TriDECandidate &c : entry.second)
                    c.direction = -c.direction;
            std::vector<TriDECandidate> &target = canonical[Canonical(entry.first)];
            if (target.empty())
                target = std::move(entry.second);
            else
                target.insert(target.end(), entry.second.begin(), entry.second.end());
        }
        edge_candidates.swap(canonical);
        for (auto &entry : edge_candidates)
        {
            if (entry.second.size() < 2)
                continue;
            const auto found = world_directions.find(entry.first);
            if (found == world_directions.end() || !(found->second.norm() > 1e-12))
                continue;
            const Eigen::Vector3d d = found->second.normalized();
            auto alignment = [&](const TriDECandidate &c) {
                const double n = c.direction.norm();
                return n > 1e-12 ? std::abs(c.direction.dot(d) / n) : 0.0;
            };
            std::stable_sort(entry.second.begin(), entry.second.end(),
                             [&](const TriDECandidate &x, const TriDECandidate &y) {
                                 const double ax = alignment(x);
                                 const double ay = alignment(y);
                                 if (std::abs(ax - ay) > 1e-6)
                                     return ax > ay;
                                 return CandidateSupportScore(x) > CandidateSupportScore(y);
                             });
        }
    }

    // 8. Signs.
    std::vector<bool> edge_has_direction(topology.edges.size(), false);
    for (std::size_t e = 0; e < topology.edges.size(); ++e)
        edge_has_direction[e] = world_directions.count(topology.edges[e]) > 0;
    SynchronizeDirectionSigns(topology, edge_has_direction, world_directions, edge_candidates, verbose);
    ApplyGlobalChiralityConsensus(world_directions, cheirality_snapshot, edge_candidates, verbose);

    // 9. Fresh picks and weights.
    mvg::Pair_Set fresh_pick_edges;
    std::map<mvg::Pair, double> edge_weights;
    for (const auto &entry : edge_candidates)
    {
        if (entry.second.empty())
            continue;
        if (!entry.second.front().cheirality_voted)
            fresh_pick_edges.insert(entry.first);
        const double w = CandidateSupportScore(entry.second.front());
        const auto inserted = edge_weights.emplace(entry.first, w);
        if (!inserted.second)
            inserted.first->second = std::max(inserted.first->second, w);
    }
    edge_candidates.clear();

    // Routing and solving, then write-back.
    CycleSyncCentreMap centres;
    if (!SolveCentres(world_directions, topology, edge_has_direction, edge_weights, fresh_pick_edges, options,
                      centres))
        return false;
    return WriteBack(centres, world_directions, global_rotations, scene, *matches, triangulation_matches, totalTimer);
}

bool GlobalSfM_CycleSync_Solver::RunTriPEngine(const CycleSyncDirectionMap &directions,
                                               const std::map<mvg::Pair, double> &priors,
                                               const GlobalSfM_CycleSync_Options &options,
                                               CycleSyncCentreMap &centres) const
{
    GlobalSfM_TriP_Engine engine(directions, priors, options.trip, verbose);
    engine.progress = progress;
    if (!engine.run())
        return false;
    centres = engine.camera_positions;
    return true;
}

bool GlobalSfM_CycleSync_Solver::RunCycleSyncEngine(const CycleSyncDirectionMap &directions,
                                                    const GlobalSfM_CycleSync_Options &options,
                                                    CycleSyncCentreMap &centres) const
{
    GlobalSfM_CycleSync_Engine engine(directions, options, verbose, progress);
    if (!engine.Run())
        return false;
    centres = engine.locations;
    return true;
}

bool GlobalSfM_CycleSync_Solver::SolveCentres(const CycleSyncDirectionMap &world_directions,
                                              DirectionGraphTopology &topology,
                                              const std::vector<bool> &edge_has_direction,
                                              const std::map<mvg::Pair, double> &edge_weights,
                                              const mvg::Pair_Set &fresh_pick_edges,
                                              const GlobalSfM_CycleSync_Options &options,
                                              CycleSyncCentreMap &centres) const
{
    auto allFinite = [](const CycleSyncCentreMap &m) {
        return std::all_of(m.begin(), m.end(), [](const auto &entry) { return IsFinite3(entry.second); });
    };
    bool use_trip = options.trip_enable;
    if (options.trip_enable)
    {
        std::set<mvg::IndexT> poses;
        for (const auto &entry : world_directions)
        {
            poses.insert(entry.first.first);
            poses.insert(entry.first.second);
        }
        const int nodes = static_cast<int>(poses.size());
        const int edges = static_cast<int>(world_directions.size());
        std::int64_t triangles = 0;
        std::vector<char> supported(topology.edges.size(), 0);
        for (const TopologyTriangle &t : topology.triangles)
        {
            const auto ab = static_cast<std::size_t>(t.edge_ab);
            const auto bc = static_cast<std::size_t>(t.edge_bc);
            const auto ac = static_cast<std::size_t>(t.edge_ac);
            if (!edge_has_direction[ab] || !edge_has_direction[bc] || !edge_has_direction[ac])
                continue;
            ++triangles;
            supported[ab] = supported[bc] = supported[ac] = 1;
        }
        std::size_t supportedEdges = 0;
        for (std::size_t e = 0; e < supported.size(); ++e)
            supportedEdges += supported[e] && world_directions.count(topology.edges[e]);
        const double richness = edges > 0 ? static_cast<double>(triangles) / edges : 0.0;
        const double support = edges > 0 ? static_cast<double>(supportedEdges) / edges : 0.0;
        if (verbose)
            std::cout << "[SolverRouting] Nodes: " << nodes << ", Edges: " << edges << ", Triangles: " << triangles
                      << ", Richness: " << richness << ", Edge support fraction: " << support << std::endl;
        if (triangles == 0 || options.trip_min_edge_support > support)
        {
            use_trip = false;
            if (verbose)
                std::cout << "[SolverRouting] Triangle-free or below support fraction. Forcing pure Cycle-Sync."
                          << std::endl;
        }
    }
    topology = DirectionGraphTopology();

    if (use_trip)
    {
        CycleSyncCentreMap result;
        if (RunTriPEngine(world_directions, edge_weights, options, result) && allFinite(result))
        {
            if (verbose)
                std::cout << "[TriP] ACCEPTED." << std::endl;
            centres = std::move(result);
        }
    }

    bool success = !centres.empty();
    if (!success)
    {
        if (verbose)
            std::cout << "[Cycle-Sync] "
                      << (options.trip_enable ? "FALLBACK: running pure Cycle-Sync (PIQP)."
                                              : "Running pure Cycle-Sync (PIQP).")
                      << std::endl;
        CycleSyncDirectionMap input;
        for (const auto &entry : world_directions)
            if (!fresh_pick_edges.count(entry.first))
                input.insert(entry);
        const std::size_t excluded = world_directions.size() - input.size();
        if (excluded > 0 && verbose)
            std::cout << "[Cycle-Sync] Fallback sign protection: excluded " << excluded
                      << " arbitrary-sign edge(s) (fresh TriDE picks with no cheirality vote)." << std::endl;

        // The engine solves one connected graph: components joined by a bridge or not at all
        // would come back at unrelated scales, so only the largest bi-edge-connected one is kept.
        mvg::Pair_Set pairs;
        for (const auto &entry : input)
            pairs.insert(entry.first);
        const std::set<mvg::IndexT> kept = mvg::graph::CleanGraph_KeepLargestBiEdge_Nodes(pairs);
        std::size_t dropped = 0;
        for (auto it = input.begin(); it != input.end();)
        {
            if (kept.count(it->first.first) && kept.count(it->first.second))
                ++it;
            else
            {
                it = input.erase(it);
                ++dropped;
            }
        }
        if (dropped > 0 && verbose)
            std::cout << "[Cycle-Sync] Kept the largest bi-edge-connected component: " << kept.size()
                      << " poses; dropped " << dropped << " edge(s) outside it." << std::endl;

        CycleSyncCentreMap first;
        success = RunCycleSyncEngine(input, options, first);
        if (success)
            centres = first;
        if ((!success || !allFinite(first)) && options.sinmin > 0.0)
        {
            if (verbose)
                std::cout << "[Cycle-Sync] NaN detected. Retrying with sinmin=0." << std::endl;
            GlobalSfM_CycleSync_Options retryOptions = options;
            retryOptions.sinmin = 0.0;
            CycleSyncCentreMap second;
            if (RunCycleSyncEngine(input, retryOptions, second) && allFinite(second))
            {
                centres = std::move(second);
                success = true;
            }
        }
    }
    if (!success || centres.empty())
    {
        if (verbose)
            std::cerr << "[Cycle-Sync] All solvers failed." << std::endl;
        centres.clear();
        return false;
    }
    return true;
}

bool GlobalSfM_CycleSync_Solver::WriteBack(CycleSyncCentreMap &centres, const CycleSyncDirectionMap &world_directions,
                                           const std::map<mvg::IndexT, Eigen::Matrix3d> &global_rotations,
                                           mvg::sfm::SfM_Data &scene, const mvg::sfm::Matches_Provider &matches,
                                           mvg::matching::PairWiseMatches &triangulation_matches,
                                           const mvg::system::Timer &total_timer) const
{
    NormalizeCentres(centres);
    if (verbose)
        std::cout << "[Cycle-Sync] Geometry robustly normalized (zero-centered, 90th-percentile scaled to 1.0) for BA "
                     "stability."
                  << std::endl;

    mvg::sfm::Poses poses;
    std::size_t invalidated = 0;
    for (auto &entry : scene.views)
    {
        mvg::sfm::View &view = *entry.second;
        const mvg::IndexT p = view.id_pose;
        const auto rotation = global_rotations.find(p);
        const auto centre = centres.find(p);
        if (rotation != global_rotations.end() && centre != centres.end() && IsFinite3(centre->second))
            poses[p] = mvg::geometry::Pose3(rotation->second, centre->second);
        else if (p != mvg::UndefinedIndexT)
        {
            view.id_pose = mvg::UndefinedIndexT;
            ++invalidated;
        }
    }
    scene.poses.swap(poses);
    if (verbose)
        std::cout << "[Cycle-Sync] Kept " << scene.poses.size() << " solved poses and invalidated " << invalidated
                  << " view pose assignments without a solved center." << std::endl;

    triangulation_matches.clear();
    for (const auto &entry : matches.pairWise_matches_)
    {
        const mvg::IndexT pi = scene.views.at(entry.first.first)->id_pose;
        const mvg::IndexT pj = scene.views.at(entry.first.second)->id_pose;
        if (pi == mvg::UndefinedIndexT || pj == mvg::UndefinedIndexT || pi == pj)
            continue;
        if (!world_directions.count({std::min(pi, pj), std::max(pi, pj)}))
            continue;
        triangulation_matches.insert(std::make_pair(entry.first, entry.second));
    }
    mvg::sfm::KeepOnlyReferencedElement(mvg::sfm::Get_Valid_Views(scene), triangulation_matches);
    if (triangulation_matches.empty())
    {
        if (verbose)
            std::cerr << "[Cycle-Sync] No filtered matches survived for triangulation." << std::endl;
        return false;
    }
    if (verbose)
        std::cout << "[Cycle-Sync] Total Cycle-Sync time: " << Seconds(total_timer) << " seconds" << std::endl;
    return true;
}

} // namespace align
