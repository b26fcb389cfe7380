// World-frame edge directions from matched bearings: the bearing cache, the per-edge candidate
// worker (STE, random plane pairs, cheirality votes) and the statistics of the stage.
#include "align/cyclesync/GlobalSfM_CycleSync_Solver.h"

#include "align/cyclesync/SteDirection.h"
#include "align/cyclesync/SteKernels.h"
#include "camera/mvg/multiview/Triangulation.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>

namespace align {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Matched-only camera-frame bearings per view position, ascending by feature index.
struct BearingCache
{
    const mvg::sfm::SfM_Data *scene = nullptr;
    const mvg::sfm::Features_Provider *features = nullptr;
    std::vector<mvg::IndexT> view_ids;
    std::map<mvg::IndexT, std::size_t> view_position;
    std::vector<std::vector<mvg::IndexT>> indices;
    std::vector<std::vector<Eigen::Vector3d>> bearings;

    // The camera-frame bearing of one feature; a feature index beyond the view's list raises
    // std::out_of_range naming the view and the index (stale feature files).
    static Eigen::Vector3d ComputeBearing(const mvg::sfm::SfM_Data &scene, const mvg::sfm::Features_Provider &features,
                                          mvg::IndexT viewId, mvg::IndexT featureIndex)
    {
        const mvg::sfm::View &view = *scene.views.at(viewId);
        const mvg::cameras::IntrinsicBase &camera = *scene.intrinsics.at(view.id_intrinsic);
        const mvg::sfm::PointFeatures &list = features.feats_per_view.at(viewId);
        if (featureIndex >= list.size())
            throw std::out_of_range("view " + std::to_string(viewId) + ": feature index " +
                                    std::to_string(featureIndex) + " is beyond its " + std::to_string(list.size()) +
                                    " features");
        const mvg::features::SIOPointFeature &f = list[featureIndex];
        const Eigen::Vector2d pixel(static_cast<double>(f.x()), static_cast<double>(f.y()));
        return camera(camera.get_ud_pixel(pixel));
    }

    void CacheViewBearings(std::size_t position)
    {
        std::vector<mvg::IndexT> &list = indices[position];
        if (list.empty())
            return;
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        const mvg::IndexT viewId = view_ids[position];
        std::vector<Eigen::Vector3d> &out = bearings[position];
        out.resize(list.size());
        for (std::size_t k = 0; k < list.size(); ++k)
            out[k] = ComputeBearing(*scene, *features, viewId, list[k]);
    }

    Eigen::Vector3d LookupBearing(mvg::IndexT viewId, mvg::IndexT featureIndex) const
    {
        const std::size_t position = view_position.at(viewId);
        const std::vector<mvg::IndexT> &list = indices[position];
        const auto it = std::lower_bound(list.begin(), list.end(), featureIndex);
        if (it != list.end() && *it == featureIndex && bearings[position].size() == list.size())
            return bearings[position][static_cast<std::size_t>(it - list.begin())];
        return ComputeBearing(*scene, *features, viewId, featureIndex);
    }
};

// Everything the per-edge worker reads.
struct EdgeWorkerContext
{
    const mvg::sfm::SfM_Data *scene = nullptr;
    const mvg::sfm::Matches_Provider *matches = nullptr;
    const std::map<mvg::IndexT, Eigen::Matrix3d> *global_rotations = nullptr;
    const std::map<mvg::Pair, std::vector<mvg::Pair>> *edge_view_pairs = nullptr;
    const std::map<mvg::Pair, double> *rotation_residuals = nullptr;
    const GlobalSfM_CycleSync_Options *options = nullptr;
    const BearingCache *cache = nullptr;
    bool verbose = false;
    double median_rot_res_deg = 0.0;
    double sigma_floor_rad = 0.0;
    double sigma_cap_rad = 0.0;
    std::size_t candidate_cap = 100;
};

struct EdgeWorkerOutput
{
    TriDECandidateMap candidates;
    std::map<mvg::Pair, std::vector<Eigen::Vector3d>> normals;
    std::map<mvg::Pair, EdgeOutcome> outcomes;
    std::map<mvg::Pair, double> kernel_sigma;
};

// The STE settings of one edge, filled field for field from the options.
SteOptions MakeSteOptions(const GlobalSfM_CycleSync_Options &o, double edge_noise_deg, double global_noise_deg)
{
    SteOptions s;
    s.ste_subspace_dim = o.ste_subspace_dim;
    s.ste_gammas = o.ste_tyler_schedule;
    s.ste_min_inliers = o.ste_min_inliers;
    s.ste_min_inlier_ratio = o.ste_max_ratio;
    s.ste_inlier_threshold = o.ste_residual_tol;
    s.ste_threshold_sigmas = o.ste_inlier_mult;
    s.ste_max_median_residual = o.ste_max_median_err;
    s.ste_sin_parallax_min = o.ste_sin_floor_min;
    s.ste_sin_parallax_cap = o.ste_sin_floor_max;
    s.ste_bearing_sigma_deg = edge_noise_deg;
    s.ste_floor_sigma_deg = global_noise_deg;
    s.ste_floor_factor = o.ste_floor_factor;
    s.ste_min_plane_concentration = o.ste_min_plane_conc;
    s.ste_max_dir_sigma_deg = o.ste_dir_sigma_mult;
    s.ste_min_vote_margin = o.ste_min_vote_margin;
    return s;
}

// Index with probability proportional to its weight, from two 32-bit outputs.
std::size_t DrawWeighted(std::mt19937 &generator, const std::vector<double> &cumulative)
{
    const double first = static_cast<double>(generator());
    const double second = static_cast<double>(generator());
    double u = (first + second * 4294967296.0) / 18446744073709551616.0;
    if (u >= 1.0)
        u = std::nextafter(1.0, 0.0);
    const auto it = std::lower_bound(cumulative.begin(), cumulative.end(), u);
    return std::min(static_cast<std::size_t>(it - cumulative.begin()), cumulative.size() - 1);
}

void SortByScore(std::vector<TriDECandidate> &list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const TriDECandidate &a, const TriDECandidate &b) { return a.score > b.score; });
}

void ComputeEdgeCandidates(const EdgeWorkerContext &ctx, const mvg::Pair &edge, EdgeWorkerOutput &out)
{
    const GlobalSfM_CycleSync_Options &o = *ctx.options;
    const mvg::IndexT i = edge.first;
    const mvg::IndexT j = edge.second;
    const Eigen::Matrix3d &Ri = ctx.global_rotations->at(i);
    const Eigen::Matrix3d &Rj = ctx.global_rotations->at(j);

    EdgeOutcome &outcome = out.outcomes[edge];
    const auto residual = ctx.rotation_residuals->find(edge);
    outcome.rot_res_deg = residual != ctx.rotation_residuals->end() ? residual->second : -1.0;

    // Pool of world-frame ray pairs.
    std::vector<RayPair> pool;
    pool.reserve(1000);
    const auto viewPairs = ctx.edge_view_pairs->find(edge);
    if (viewPairs != ctx.edge_view_pairs->end())
    {
        for (const mvg::Pair &viewPair : viewPairs->second)
        {
            const auto found = ctx.matches->pairWise_matches_.find(viewPair);
            if (found == ctx.matches->pairWise_matches_.end() || found->second.empty())
                continue;
            const bool aIsI = ctx.scene->views.at(viewPair.first)->id_pose == i;
            for (const mvg::matching::IndMatch &match : found->second)
            {
                const Eigen::Vector3d ba = ctx.cache->LookupBearing(viewPair.first, match.i_);
                const Eigen::Vector3d bb = ctx.cache->LookupBearing(viewPair.second, match.j_);
                RayPair p;
                p.ray_i = NormalizeOrCopy(Ri.transpose() * (aIsI ? ba : bb));
                p.ray_j = NormalizeOrCopy(Rj.transpose() * (aIsI ? bb : ba));
                p.normal = p.ray_i.cross(p.ray_j);
                p.sin2 = p.normal.squaredNorm();
                if (p.sin2 > 1e-6)
                    pool.push_back(p);
            }
        }
    }
    const std::size_t n = pool.size();
    if (n == 0)
        return;

    // Noise and the support-kernel width.
    const double rot = outcome.rot_res_deg >= 0.0 ? outcome.rot_res_deg : ctx.median_rot_res_deg;
    const double sigma_deg = std::sqrt(rot * rot + o.ste_base_noise_deg * o.ste_base_noise_deg);
    const double sigma_rad = sigma_deg > 1e-9 ? sigma_deg * kPi / 180.0 : 1.7453292519943295e-11;
    std::vector<double> r(n);
    for (std::size_t k = 0; k < n; ++k)
        r[k] = 2.0 * sigma_rad / std::sqrt(pool[k].sin2);
    std::nth_element(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(n / 2), r.end());
    const double m = r[n / 2];
    const double sigma_k = std::isnan(m) ? ctx.sigma_floor_rad : std::min(ctx.sigma_cap_rad, std::max(m, ctx.sigma_floor_rad));
    out.kernel_sigma[edge] = sigma_k * 180.0 / kPi;
    const double two_sigma_sq = 2.0 * sigma_k * sigma_k;

    std::vector<Eigen::Vector3d> &normals = out.normals[edge];
    normals.clear();
    normals.reserve(n);
    for (const RayPair &p : pool)
        normals.push_back(p.normal / std::sqrt(p.sin2));

    // STE settings and parallax statistics.
    const double global_noise_deg =
        std::sqrt(o.ste_base_noise_deg * o.ste_base_noise_deg + ctx.median_rot_res_deg * ctx.median_rot_res_deg);
    const SteOptions ste = MakeSteOptions(o, sigma_deg, global_noise_deg);
    outcome.matched_rays = static_cast<std::int32_t>(n);
    {
        std::vector<double> sines(n);
        for (std::size_t k = 0; k < n; ++k)
            sines[k] = std::sqrt(pool[k].sin2);
        std::sort(sines.begin(), sines.end());
        outcome.sin_phi_p50 = sines[n / 2];
        outcome.sin_phi_p90 = sines[std::min(n - 1, 9 * n / 10)];
    }
    double base = o.ste_sin_floor_min;
    if (o.ste_floor_factor > 0.0 && o.ste_residual_tol > 1e-9)
    {
        const double s = global_noise_deg > 0.0 ? global_noise_deg : sigma_deg;
        const double s_rad = s > 1e-6 ? s * kPi / 180.0 : 1.7453292519943295e-8;
        base = std::max(base, 2.0 * o.ste_floor_factor * s_rad / o.ste_residual_tol);
    }
    outcome.parallax_floor = base > o.ste_sin_floor_max ? o.ste_sin_floor_max : base;

    Eigen::Matrix3Xd first(3, static_cast<Eigen::Index>(n));
    Eigen::Matrix3Xd second(3, static_cast<Eigen::Index>(n));
    for (std::size_t k = 0; k < n; ++k)
    {
        first.col(static_cast<Eigen::Index>(k)) = pool[k].ray_i;
        second.col(static_cast<Eigen::Index>(k)) = pool[k].ray_j;
    }

    std::vector<TriDECandidate> list;
    const bool *verbose = &ctx.verbose;
    const SteResult result = computeSteDirection(verbose, first, second, ste);
    outcome.ste_success = result.success;
    outcome.gate = result.gate;
    outcome.valid_normals = result.validNormals;
    outcome.inliers = result.inliers;
    outcome.guard_skipped = result.guardSkipped;
    outcome.triangulation_failed = result.triangulationFailed;
    outcome.parallax_floor_rescued = result.parallaxFloorRescue;
    outcome.vote_pos = result.frontVotes;
    outcome.vote_neg = result.behindVotes;
    outcome.mixed_depth = result.mixedDepth;
    outcome.guard_only_accept = result.zeroVoteAccept;
    outcome.tyler_iterations = result.tylerIterations;
    outcome.tyler_final_change = result.tylerChange;
    if (result.success)
        AddDirectionCandidate(list, pool, two_sigma_sq, result.direction);
    for (const double gamma : o.ste_tyler_schedule)
    {
        SteOptions single = ste;
        single.ste_gammas = {gamma};
        const SteResult rerun = computeSteDirection(verbose, first, second, single);
        if (rerun.success)
            AddDirectionCandidate(list, pool, two_sigma_sq, rerun.direction);
    }

    // Directions from random pairs of epipolar planes, drawn by parallax weight.
    if (n >= 2)
    {
        std::mt19937 generator(static_cast<std::uint32_t>(i * 2654435761u + j));
        std::vector<double> cumulative(n);
        double total = 0.0;
        for (std::size_t k = 0; k < n; ++k)
            total += std::sqrt(pool[k].sin2);
        const bool uniform = total < 1e-12;
        if (uniform)
            total = static_cast<double>(n);
        double running = 0.0;
        for (std::size_t k = 0; k < n; ++k)
        {
            running += uniform ? 1.0 : std::sqrt(pool[k].sin2);
            cumulative[k] = running / total;
        }
        cumulative.back() = 1.0;
        for (int attempts = 0; list.size() < ctx.candidate_cap && attempts < 2000;)
        {
            ++attempts;
            const std::size_t a = DrawWeighted(generator, cumulative);
            const std::size_t b = DrawWeighted(generator, cumulative);
            if (a == b)
                continue;
            const Eigen::Vector3d c = pool[a].normal.cross(pool[b].normal);
            const double cn = c.norm();
            if (cn >= 0.001)
                AddDirectionCandidate(list, pool, two_sigma_sq, c / cn);
        }
    }

    // Plane-sign vote: depth signs of the rays that lie near the candidate's planes.
    for (TriDECandidate &candidate : list)
    {
        const Eigen::Vector3d d = candidate.direction;
        int pos = 0;
        int neg = 0;
        for (const RayPair &p : pool)
        {
            if (!(0.1 * std::sqrt(p.sin2) > std::abs(p.normal.dot(d))) || p.ray_i.dot(p.ray_j) > 0.9995)
                continue;
            const double pi = p.normal.dot(d.cross(p.ray_j));
            const double qi = p.normal.dot(d.cross(p.ray_i));
            if (pi > 0.0 && qi > 0.0)
                ++pos;
            else if (pi < 0.0 && qi < 0.0)
                ++neg;
        }
        if (neg > pos)
            candidate.direction = -d;
        const double margin = pos + neg > 0 ? std::abs(pos - neg) / static_cast<double>(pos + neg) : 0.0;
        candidate.score = margin * candidate.support;
    }
    SortByScore(list);

    // Triangulation vote on the five best.
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    for (std::size_t c = 0; c < std::min<std::size_t>(5, list.size()); ++c)
    {
        TriDECandidate &candidate = list[c];
        const Eigen::Vector3d d = candidate.direction;
        int pos = 0;
        int neg = 0;
        for (const RayPair &p : pool)
        {
            if (std::abs(p.normal.dot(d)) > 0.1 * std::sqrt(p.sin2) || p.ray_i.dot(p.ray_j) > 0.9995)
                continue;
            Eigen::Vector3d X;
            if (!mvg::multiview::Triangulate2View(I, Eigen::Vector3d::Zero(), I, -d, p.ray_i, p.ray_j, X))
                continue;
            const double di = X.dot(p.ray_i);
            const double dj = (X - d).dot(p.ray_j);
            if (di > 0.0 && dj > 0.0)
                ++pos;
            else if (di <= 0.0 && dj <= 0.0)
                ++neg;
        }
        if (pos + neg > 0)
        {
            if (pos < neg)
                candidate.direction = -d;
            candidate.score = std::abs(pos - neg) / static_cast<double>(pos + neg) * candidate.support;
        }
    }
    SortByScore(list);
    list.erase(std::remove_if(list.begin(), list.end(), [](const TriDECandidate &c) { return c.support < 0.1; }),
               list.end());
    if (list.empty())
        return;
    out.candidates[edge] = std::move(list);
    outcome.has_candidates = true;
}

} // namespace

void AddDirectionCandidate(std::vector<TriDECandidate> &list, const std::vector<RayPair> &pool, double two_sigma_sq,
                           const Eigen::Vector3d &d)
{
    for (const TriDECandidate &c : list)
        if (std::abs(d.dot(c.direction)) > 0.9995)
            return;
    double sum = 0.0;
    for (const RayPair &p : pool)
    {
        const double x = std::clamp(p.normal.dot(d) / std::sqrt(p.sin2), -1.0, 1.0);
        const double a = std::asin(x);
        sum += std::exp(-a * a / two_sigma_sq);
    }
    const double s = pool.empty() ? 0.0 : sum / static_cast<double>(pool.size());
    list.push_back({d, s, s, true});
}

CycleSyncDirectionMap GlobalSfM_CycleSync_Solver::BuildWorldDirectionsTriDE(
    const mvg::sfm::SfM_Data &scene, const mvg::sfm::Features_Provider *features,
    const mvg::sfm::Matches_Provider *matches, const std::map<mvg::IndexT, Eigen::Matrix3d> &global_rotations,
    const std::map<mvg::Pair, std::vector<mvg::Pair>> &edge_view_pairs, const GlobalSfM_CycleSync_Options &options,
    const std::map<mvg::Pair, double> *rotation_residuals, std::map<mvg::Pair, double> &edge_rotation_residuals,
    std::vector<mvg::Pair> &no_pool_edges, std::map<mvg::Pair, std::vector<Eigen::Vector3d>> &edge_normals,
    TriDECandidateMap &edge_candidates, std::map<mvg::Pair, double> &edge_kernel_sigma) const
{
    CycleSyncDirectionMap world_directions;
    if (!rotation_residuals || !features || !matches)
        return world_directions;

    // 1. Median rotation residual.
    double median_rot_res_deg = options.ste_default_rot_res_deg;
    if (!rotation_residuals->empty())
    {
        std::vector<double> values;
        values.reserve(rotation_residuals->size());
        for (const auto &entry : *rotation_residuals)
            values.push_back(entry.second);
        median_rot_res_deg = ComputeQuantile(values, 0.5);
        if (!(median_rot_res_deg > 0.001))
            median_rot_res_deg = 0.001;
    }
    const double sigma_floor_rad = std::max(options.tride_sigma_floor_deg * kPi / 180.0, 1e-6);
    const double sigma_cap_rad = std::max(options.tride_sigma_cap_deg * kPi / 180.0, sigma_floor_rad);
    const std::size_t candidate_cap =
        static_cast<std::size_t>(std::max(1, options.tride_samples)) * static_cast<std::size_t>(std::max(1, options.tride_sweeps));

    // 2. Restriction to the rotation graph.
    std::vector<mvg::Pair> kept_edges;
    std::size_t dropped = 0;
    for (const auto &entry : edge_view_pairs)
    {
        if (entry.second.empty() || !global_rotations.count(entry.first.first) ||
            !global_rotations.count(entry.first.second))
            continue;
        if (rotation_residuals->count(entry.first))
            kept_edges.push_back(entry.first);
        else
            ++dropped;
    }
    if (verbose)
        std::cout << "[Cycle-Sync] Restricting STE edges to rotation graph: " << kept_edges.size() << " kept, "
                  << dropped << " match-graph edges dropped (not in rotation graph)." << std::endl;

    // 3. Matched feature lists.
    BearingCache cache;
    cache.scene = &scene;
    cache.features = features;
    for (const auto &entry : scene.views)
    {
        cache.view_position[entry.first] = cache.view_ids.size();
        cache.view_ids.push_back(entry.first);
    }
    cache.indices.resize(cache.view_ids.size());
    cache.bearings.resize(cache.view_ids.size());
    std::vector<double> edge_weights(kept_edges.size(), 0.0);
    for (std::size_t e = 0; e < kept_edges.size(); ++e)
    {
        std::size_t total = 0;
        for (const mvg::Pair &viewPair : edge_view_pairs.at(kept_edges[e]))
        {
            const auto found = matches->pairWise_matches_.find(viewPair);
            if (found == matches->pairWise_matches_.end() || found->second.empty())
                continue;
            std::vector<mvg::IndexT> &a = cache.indices[cache.view_position.at(viewPair.first)];
            std::vector<mvg::IndexT> &b = cache.indices[cache.view_position.at(viewPair.second)];
            for (const mvg::matching::IndMatch &match : found->second)
            {
                a.push_back(match.i_);
                b.push_back(match.j_);
            }
            total += found->second.size();
        }
        edge_weights[e] = total > 0 ? static_cast<double>(total) : 1.0;
    }

    // 4. Bearing cache.
    if (!cache.view_ids.empty())
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, cache.view_ids.size(), 1),
                          [&](const tbb::blocked_range<std::size_t> &range) {
                              if (canceled())
                                  return;
                              for (std::size_t v = range.begin(); v != range.end(); ++v)
                                  cache.CacheViewBearings(v);
                          });

    // 5. Cache report.
    if (verbose)
    {
        std::size_t cached = 0;
        std::size_t total = 0;
        for (std::size_t v = 0; v < cache.view_ids.size(); ++v)
        {
            cached += cache.bearings[v].size();
            total += features->feats_per_view.at(cache.view_ids[v]).size();
        }
        std::cout << "[Cycle-Sync] bearing cache: " << cached << " / " << total << " features ("
                  << cache.view_ids.size() << " views; matched-only)" << std::endl;
    }

    // 6-7. Candidates per edge, in chunks of about equal match count.
    const std::vector<mvg::Pair> chunks = BuildBalancedChunks(edge_weights);
    EdgeWorkerContext ctx;
    ctx.scene = &scene;
    ctx.matches = matches;
    ctx.global_rotations = &global_rotations;
    ctx.edge_view_pairs = &edge_view_pairs;
    ctx.rotation_residuals = rotation_residuals;
    ctx.options = &options;
    ctx.cache = &cache;
    ctx.verbose = verbose;
    ctx.median_rot_res_deg = median_rot_res_deg;
    ctx.sigma_floor_rad = sigma_floor_rad;
    ctx.sigma_cap_rad = sigma_cap_rad;
    ctx.candidate_cap = candidate_cap;
    tbb::enumerable_thread_specific<EdgeWorkerOutput> outputs;
    if (!chunks.empty())
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chunks.size(), 1),
                          [&](const tbb::blocked_range<std::size_t> &range) {
                              EdgeWorkerOutput &out = outputs.local();
                              if (canceled())
                                  return;
                              for (std::size_t c = range.begin(); c != range.end(); ++c)
                                  for (mvg::IndexT e = chunks[c].first; e < chunks[c].second; ++e)
                                  {
                                      if (canceled())
                                          break;
                                      ComputeEdgeCandidates(ctx, kept_edges[e], out);
                                  }
                          });

    // 8. Statistics.
    std::map<mvg::Pair, EdgeOutcome> outcomes;
    for (EdgeWorkerOutput &out : outputs)
        for (const auto &entry : out.outcomes)
            outcomes[entry.first] = entry.second;
    if (verbose)
    {
        std::map<int, std::size_t> tally;
        std::size_t guardOnly = 0, zeroTriFail = 0, zeroMixed = 0, rescued = 0, capHits = 0;
        std::vector<double> iterations;
        std::vector<const EdgeOutcome *> inlierGate;
        for (const auto &entry : outcomes)
        {
            const EdgeOutcome &o = entry.second;
            if (o.gate >= 1)
                ++tally[o.gate];
            guardOnly += o.guard_only_accept;
            zeroTriFail += o.gate == 10 && o.triangulation_failed > 0;
            zeroMixed += o.gate == 10 && o.mixed_depth > 0;
            rescued += o.parallax_floor_rescued;
            if (o.ste_success)
            {
                iterations.push_back(o.tyler_iterations);
                capHits += !std::isfinite(o.tyler_final_change);
            }
            if (o.gate == kTooFewInliers)
                inlierGate.push_back(&o);
        }
        if (!tally.empty())
        {
            std::cout << "[Cycle-Sync] STE gate tally:";
            for (const auto &entry : tally)
                std::cout << " " << EdgeGateName(entry.first) << "=" << entry.second;
            std::cout << std::endl;
        }
        std::cout << "[Cycle-Sync] STE zero-vote split: guard-only accepts=" << guardOnly
                  << "  rejected(triangulation-failed)=" << zeroTriFail << "  rejected(mixed-depth)=" << zeroMixed
                  << std::endl;
        if (!iterations.empty())
            std::cout << "[Cycle-Sync] STE core convergence: successful edges=" << iterations.size()
                      << "  median Tyler iterations=" << ComputeQuantile(iterations, 0.5)
                      << "  hit 50-iter cap=" << capHits << std::endl;
        std::cout << "[Cycle-Sync] Parallax-floor rescues: " << rescued << " edges" << std::endl;
        if (!inlierGate.empty())
        {
            long valid = 0, inl = 0, guard = 0, trif = 0;
            int a = 0, b = 0, c = 0;
            std::vector<double> failing;
            for (const EdgeOutcome *o : inlierGate)
            {
                valid += o->valid_normals;
                inl += o->inliers;
                guard += o->guard_skipped;
                trif += o->triangulation_failed;
                (o->valid_normals <= 15 ? a : o->valid_normals <= 30 ? b : c) += 1;
                if (o->rot_res_deg >= 0.0)
                    failing.push_back(o->rot_res_deg);
            }
            std::cout << "[Cycle-Sync] kTooFewInliers population: edges=" << inlierGate.size() << " valid=" << valid
                      << " inliers=" << inl << " guard_skipped=" << guard << " triangulation_failed=" << trif
                      << " valid_count 12-15/16-30/31+ = " << a << "/" << b << "/" << c;
            if (!failing.empty())
                std::cout << " median_rot_res(failing)=" << ComputeQuantile(failing, 0.5);
            std::cout << std::endl;
        }
    }

    // 9-11. Merge.
    for (EdgeWorkerOutput &out : outputs)
        for (auto &entry : out.candidates)
        {
            world_directions[entry.first] = NormalizeOrCopy(entry.second.front().direction);
            edge_candidates[entry.first] = std::move(entry.second);
        }
    for (EdgeWorkerOutput &out : outputs)
        for (auto &entry : out.normals)
            edge_normals[entry.first] = std::move(entry.second);
    for (EdgeWorkerOutput &out : outputs)
        for (const auto &entry : out.kernel_sigma)
            edge_kernel_sigma[entry.first] = entry.second;
    if (verbose && !edge_kernel_sigma.empty())
    {
        std::vector<double> sigmas;
        for (const auto &entry : edge_kernel_sigma)
            sigmas.push_back(entry.second);
        std::cout << "[Cycle-Sync] TriDE support-kernel sigma: edges=" << sigmas.size()
                  << " p10=" << ComputeQuantile(sigmas, 0.1) << " median=" << ComputeQuantile(sigmas, 0.5)
                  << " p90=" << ComputeQuantile(sigmas, 0.9) << " deg (floor " << options.tride_sigma_floor_deg
                  << ", cap " << options.tride_sigma_cap_deg << ")" << std::endl;
    }
    // The outcomes were gathered in key order above, so no_pool_edges does not depend on which
    // thread processed which edge.
    std::vector<mvg::Pair> noPool;
    for (const auto &entry : outcomes)
    {
        edge_rotation_residuals[entry.first] = entry.second.rot_res_deg;
        if (!entry.second.has_candidates)
        {
            no_pool_edges.push_back(entry.first);
            noPool.push_back(entry.first);
        }
    }

    // 12. No-pool report.
    if (verbose)
    {
        std::cout << "[Cycle-Sync] STE no-pool edges: " << noPool.size() << std::endl;
        std::map<int, std::size_t> gates;
        std::vector<int> fewNormals;
        std::size_t noMatches = 0, lowParallax = 0, starved = 0;
        for (const mvg::Pair &edge : noPool)
        {
            const EdgeOutcome &o = outcomes.at(edge);
            ++gates[o.gate];
            if (o.gate == kSteGateTooFewNormals)
                fewNormals.push_back(o.valid_normals);
            if (o.matched_rays < 1)
                ++noMatches;
            else if (o.sin_phi_p90 < o.parallax_floor)
                ++lowParallax;
            else
                ++starved;
        }
        for (const auto &entry : gates)
            std::cout << "[Cycle-Sync]   gate=" << EdgeGateName(entry.first) << " count=" << entry.second << std::endl;
        if (!fewNormals.empty())
        {
            std::sort(fewNormals.begin(), fewNormals.end());
            const std::size_t n = fewNormals.size();
            std::cout << "[Cycle-Sync]   too_few_normals valid_normals: min=" << fewNormals[0]
                      << " p50=" << fewNormals[n / 2] << " p90=" << fewNormals[std::min(n - 1, 9 * n / 10)]
                      << " max=" << fewNormals[n - 1] << " (ste_min_inliers=" << options.ste_min_inliers << ")"
                      << std::endl;
        }
        std::cout << "[Cycle-Sync]   no-pool cause split: no_matches=" << noMatches << " low_parallax=" << lowParallax
                  << " starved_other=" << starved << std::endl;
        for (const mvg::Pair &edge : noPool)
        {
            const EdgeOutcome &o = outcomes.at(edge);
            std::cout << "[Cycle-Sync] STE no-pool edge (" << edge.first << "," << edge.second
                      << ") gate=" << EdgeGateName(o.gate) << " matched_rays=" << o.matched_rays
                      << " sin_phi_p50=" << o.sin_phi_p50 << " sin_phi_p90=" << o.sin_phi_p90
                      << " floor=" << o.parallax_floor << " valid_normals=" << o.valid_normals
                      << " inliers=" << o.inliers << " rot_res_deg=" << o.rot_res_deg << std::endl;
        }
    }
    return world_directions;
}

} // namespace align
