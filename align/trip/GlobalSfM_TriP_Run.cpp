#include "align/trip/GlobalSfM_TriP_Engine.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <sstream>

namespace align {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

double GlobalSfM_TriP_Engine::MedianResidual(const std::vector<EdgeResidualRecord> &records)
{
    std::vector<double> values;
    for (const EdgeResidualRecord &r : records)
        if (std::isfinite(r.residual))
            values.push_back(r.residual);
    return SelectionMedian(std::move(values));
}

bool GlobalSfM_TriP_Engine::SignedResiduals(int e, const std::vector<double> &distances,
                                            const std::vector<double> &weights, double &plus, double &minus) const
{
    if (!(weights[e] > 1e-9) || !(distances[e] > 0.0))
        return false;
    const auto first = camera_positions.find(camera_to_pose.at(edge_endpoints(e, 0)));
    const auto second = camera_positions.find(camera_to_pose.at(edge_endpoints(e, 1)));
    if (first == camera_positions.end() || second == camera_positions.end())
        return false;
    const Eigen::Vector3d delta = second->second - first->second;
    const Eigen::Vector3d t = distances[e] * edge_directions.col(e);
    plus = (delta - t).norm();
    minus = (delta + t).norm();
    return true;
}

void GlobalSfM_TriP_Engine::PostLocationReweighting(const std::vector<double> &distances, std::vector<double> &weights)
{
    std::vector<double> residuals;
    for (const EdgeResidualRecord &r : edge_residuals)
        if (std::isfinite(r.residual))
            residuals.push_back(r.residual);
    if (residuals.empty())
        return;
    const double threshold = SelectionMedian(residuals) * options.trip_post_reweight_residual_factor;
    std::vector<double> reweighted = weights;
    int count = 0;
    for (int e = 0; e < m; ++e) {
        double plus = 0.0, minus = 0.0;
        if (SignedResiduals(e, distances, weights, plus, minus) && std::isfinite(plus) && plus > threshold) {
            reweighted[e] *= options.trip_post_reweight_factor;
            ++count;
        }
    }
    if (count == 0)
        return;
    {
        std::ostringstream line;
        line << "[TriP] Post-location reweighting: downweighting " << count << " edges with residual > " << threshold;
        Log(line.str());
    }
    const auto savedPositions = camera_positions;
    const auto savedResiduals = edge_residuals;
    if (!RecoverLocations(distances, reweighted)) {
        camera_positions = savedPositions;
        edge_residuals = savedResiduals;
        return;
    }
    std::map<mvg::Pair, double> reference;
    for (const EdgeResidualRecord &r : savedResiduals)
        if (std::isfinite(r.weight))
            reference[{std::min(r.pose_i, r.pose_j), std::max(r.pose_i, r.pose_j)}] = r.weight;
    const double before = ComputeAcceptanceMetric(savedResiduals, &reference, options.trip_cauchy_c);
    const double after = ComputeAcceptanceMetric(edge_residuals, &reference, options.trip_cauchy_c);
    {
        std::ostringstream line;
        line << "[TriP] Post-location reweighting acceptance: " << "F(pre)=" << before << " F(post)=" << after
             << "  median(pre)=" << MedianResidual(savedResiduals) << " median(post)=" << MedianResidual(edge_residuals);
        Log(line.str());
    }
    if (std::isfinite(after) && after <= before) {
        weights = reweighted;
        Log("[TriP] Post-location reweighting: kept the re-solved solution.");
    } else {
        camera_positions = savedPositions;
        edge_residuals = savedResiduals;
        Log("[TriP] Post-location reweighting reverted (worse on the acceptance metric).");
    }
}

void GlobalSfM_TriP_Engine::SignFlipRefinement(const std::vector<double> &distances, const std::vector<double> &weights)
{
    std::vector<signed char> flags(m, 0);
    int suspects = 0;
    for (int e = 0; e < m; ++e) {
        double plus = 0.0, minus = 0.0;
        if (SignedResiduals(e, distances, weights, plus, minus) && plus > 2.0 * distances[e] && 0.5 * plus > minus) {
            flags[e] = 1;
            ++suspects;
        }
    }
    const double fraction = active_edge_count < 1 ? 0.0 : static_cast<double>(suspects) / active_edge_count;
    if (suspects == 0)
        return;
    if (fraction > options.trip_sign_flip_max_fraction) {
        std::ostringstream line;
        line << "[TriP] Sign-flip refinement: " << suspects << " suspects exceed max fraction ("
             << 100.0 * options.trip_sign_flip_max_fraction << "%). Skipping to avoid destabilizing the solve.";
        Log(line.str());
        return;
    }
    {
        std::ostringstream line;
        line << "[TriP] Sign-flip refinement: " << suspects << " suspect edges (" << 100.0 * fraction
             << "% of active). Re-solving with flipped signs.";
        Log(line.str());
    }
    const double base = ComputeAcceptanceMetric(edge_residuals, nullptr, options.trip_cauchy_c);
    const auto savedPositions = camera_positions;
    const auto savedResiduals = edge_residuals;
    if (!RecoverLocations(distances, weights, &flags)) {
        camera_positions = savedPositions;
        edge_residuals = savedResiduals;
        return;
    }
    const double flipped = ComputeAcceptanceMetric(edge_residuals, nullptr, options.trip_cauchy_c);
    std::ostringstream line;
    line << "[TriP] Sign-flip acceptance: F(base)=" << base << " F(flipped)=" << flipped;
    Log(line.str());
    std::ostringstream verdict;
    if (std::isfinite(flipped) && flipped <= base) {
        verdict << "[TriP] Sign-flip refinement kept flipped solve (" << base << " -> " << flipped << ").";
    } else {
        camera_positions = savedPositions;
        edge_residuals = savedResiduals;
        verdict << "[TriP] Sign-flip refinement reverted (" << base << " -> " << flipped << ").";
    }
    Log(verdict.str());
}

bool GlobalSfM_TriP_Engine::run()
{
    const auto start = Clock::now();
    auto stage = Clock::now();
    PrefilterTriangles();
    const double prefilterSeconds = SecondsSince(stage);
    if (triangles.empty()) {
        Log("[TriP] No triangles survived prefiltering.");
        return false;
    }
    stage = Clock::now();
    BuildTriangleGraph();
    const double graphSeconds = SecondsSince(stage);
    if (triangle_graph_edge_count == 0) {
        Log("[TriP] No triangle-graph edges were built.");
        return false;
    }
    stage = Clock::now();
    Eigen::VectorXd z;
    if (!SyncLogScales(z)) {
        Log("[TriP] Log-scale synchronization failed.");
        return false;
    }
    const double syncSeconds = SecondsSince(stage);
    stage = Clock::now();
    std::vector<double> distances, weights;
    if (!EstimateDistancesAndWeights(z, distances, weights)) {
        Log("[TriP] Distance/weight estimation failed.");
        return false;
    }
    {
        std::ostringstream line;
        line << "[TriP] stage times: prefilter=" << prefilterSeconds << "s tri_graph=" << graphSeconds
             << "s sync=" << syncSeconds << "s distances=" << SecondsSince(stage) << "s";
        Log(line.str());
    }

    std::vector<double> lengths;
    for (int e = 0; e < m; ++e)
        if (weights[e] > 1e-6 && distances[e] > 0.0 && std::isfinite(distances[e]))
            lengths.push_back(distances[e]);
    if (lengths.empty()) {
        Log("[TriP] No active lengths available for normalization.");
        return false;
    }
    const double scale = std::max(SelectionMedian(lengths), 1e-6);
    for (double &d : distances)
        d /= scale;
    for (int e = 0; e < m; ++e)
        if (!std::isfinite(distances[e]) || !std::isfinite(weights[e]))
            return false;

    if (!RecoverLocations(distances, weights)) {
        if (verbose)
            std::cerr << "[TriP] Location recovery failed.\n";
        return false;
    }
    if (options.trip_post_reweight && !edge_residuals.empty())
        PostLocationReweighting(distances, weights);
    if (options.trip_sign_flip_refinement && !edge_residuals.empty())
        SignFlipRefinement(distances, weights);
    {
        std::ostringstream line;
        line << "[TriP] Total time: " << SecondsSince(start) << " seconds";
        Log(line.str());
    }
    return true;
}

} // namespace align
