// TriDE refinement: Jacobi sweeps that move each edge direction into the planes of its
// triangle partners, then the discrete hard selection among each edge's candidates.
#include "align/cyclesync/GlobalSfM_CycleSync_Solver.h"

#include "align/cyclesync/GlobalSfM_CycleSync_Engine.h"
#include "align/cyclesync/SteKernels.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>

namespace align {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPiSquared = 2.4674011002723395;
constexpr double kOneDegreePrecision = 1641.403175005872;

double Kernel(double precision, double x)
{
    const double ax = std::abs(x);
    if (ax >= 1.0)
        return std::exp(-precision * kHalfPiSquared);
    const double a = std::asin(ax);
    return std::exp(-precision * a * a);
}

double Misfit(double precision, const std::vector<Eigen::Vector3d> &normals, const Eigen::Vector3d &d)
{
    if (normals.empty())
        return 1.0;
    double sum = 0.0;
    for (const Eigen::Vector3d &n : normals)
        sum += Kernel(precision, d.dot(n));
    return 1.0 - sum / static_cast<double>(normals.size());
}

// Element of rank floor(M/2) of the values (the upper median when M is even).
double UpperMedian(std::vector<double> values)
{
    const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

struct TriangleAxes
{
    std::vector<Eigen::Vector3d> normals;
    std::vector<double> weights;
    double total = 0.0;

    double Cost(const Eigen::Vector3d &x) const
    {
        double c = 0.0;
        for (std::size_t t = 0; t < normals.size(); ++t)
            c += weights[t] * std::abs(x.dot(normals[t]));
        return c / total;
    }
};

} // namespace

TriDEResult GlobalSfM_CycleSync_Solver::RunTriDE(const DirectionGraphTopology &topology,
                                                 std::map<mvg::Pair, std::vector<Eigen::Vector3d>> edge_normals,
                                                 const CycleSyncDirectionMap &world_directions,
                                                 const TriDECandidateMap &edge_candidates,
                                                 const std::map<mvg::Pair, double> &edge_kernel_sigma,
                                                 const GlobalSfM_CycleSync_Options &options) const
{
    TriDEResult result;
    const int samples = options.tride_samples > 0 ? options.tride_samples : 0;
    const int S = options.tride_sweeps >= 1 ? options.tride_sweeps : 1;
    const double beta = options.tride_beta > 0.0 ? options.tride_beta : 0.0;
    const double amin = options.tride_amin > 1e-9 ? options.tride_amin : 1e-9;
    const double tol = options.tride_tol_deg > 0.0 ? options.tride_tol_deg : 0.0;

    // Slots.
    std::vector<mvg::Pair> pairs;
    std::vector<Eigen::Vector3d> current;
    std::vector<int> slotOf(topology.edges.size(), -1);
    for (std::size_t e = 0; e < topology.edges.size(); ++e)
    {
        const mvg::Pair &edge = topology.edges[e];
        Eigen::Vector3d d;
        auto found = world_directions.find(edge);
        if (found != world_directions.end())
            d = found->second;
        else if ((found = world_directions.find({edge.second, edge.first})) != world_directions.end())
            d = -found->second;
        else
            continue;
        if (!IsFinite3(d) || d.norm() < 0.5)
            continue;
        slotOf[e] = static_cast<int>(pairs.size());
        pairs.push_back(edge);
        current.push_back(d.normalized());
    }
    const std::size_t M = pairs.size();
    if (M == 0)
        return result;

    std::vector<double> precision(M, kOneDegreePrecision);
    for (std::size_t l = 0; l < M; ++l)
    {
        const auto found = edge_kernel_sigma.find(pairs[l]);
        if (found != edge_kernel_sigma.end() && std::isfinite(found->second) && found->second > 1e-9)
        {
            const double r = found->second * kPi / 180.0;
            precision[l] = 1.0 / (2.0 * r * r);
        }
    }
    auto slotOfKey = [&](const mvg::Pair &key) {
        if (topology.edge_index.empty())
            return -1;
        const mvg::Pair normalised(std::min(key.first, key.second), std::max(key.first, key.second));
        const auto found = topology.edge_index.find(normalised);
        return found == topology.edge_index.end() ? -1 : slotOf[static_cast<std::size_t>(found->second)];
    };
    std::vector<std::vector<Eigen::Vector3d>> normals(M);
    if (!topology.edge_index.empty())
        for (auto &entry : edge_normals)
        {
            const int slot = slotOfKey(entry.first);
            if (slot >= 0)
                normals[static_cast<std::size_t>(slot)] = std::move(entry.second);
        }
    std::vector<std::vector<Eigen::Vector3d>> candidates(M);
    for (const auto &entry : edge_candidates)
    {
        const int slot = slotOfKey(entry.first);
        if (slot < 0)
            continue;
        for (const TriDECandidate &c : entry.second)
            if (IsFinite3(c.direction) && c.direction.norm() > 0.5)
                candidates[static_cast<std::size_t>(slot)].push_back(c.direction.normalized());
    }
    std::vector<double> misfit(M, 1.0);
    for (std::size_t l = 0; l < M; ++l)
        misfit[l] = Misfit(precision[l], normals[l], current[l]);

    std::vector<std::vector<std::pair<int, int>>> partners(M);
    std::size_t normalLess = 0;
    for (const TopologyTriangle &t : topology.triangles)
    {
        const int e0 = slotOf[static_cast<std::size_t>(t.edge_ab)];
        const int e1 = slotOf[static_cast<std::size_t>(t.edge_bc)];
        const int e2 = slotOf[static_cast<std::size_t>(t.edge_ac)];
        if (e0 < 0 || e1 < 0 || e2 < 0)
            continue;
        partners[static_cast<std::size_t>(e0)].push_back({e1, e2});
        partners[static_cast<std::size_t>(e1)].push_back({e2, e0});
        partners[static_cast<std::size_t>(e2)].push_back({e0, e1});
        if (normals[static_cast<std::size_t>(e0)].empty() || normals[static_cast<std::size_t>(e1)].empty() ||
            normals[static_cast<std::size_t>(e2)].empty())
            ++normalLess;
    }
    if (verbose)
        std::cout << "[Cycle-Sync] TriDE triangles touching a normal-less edge: " << normalLess << " / "
                  << topology.triangles.size() << std::endl;

    std::vector<Eigen::Vector3d> next(M);
    std::vector<double> nextMisfit(M);
    std::vector<double> deltas(M);
    const std::uint32_t seedBase = static_cast<std::uint32_t>(options.tride_seed);
    for (int s = 0; s < S; ++s)
    {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, M, 1), [&](const tbb::blocked_range<std::size_t> &range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i)
            {
                const Eigen::Vector3d &di = current[i];
                next[i] = di;
                nextMisfit[i] = misfit[i];
                const std::vector<Eigen::Vector3d> &ni = normals[i];
                if (partners[i].empty() || ni.size() < 2)
                    continue;
                TriangleAxes axes;
                for (const auto &jk : partners[i])
                {
                    const Eigen::Vector3d c =
                        current[static_cast<std::size_t>(jk.first)].cross(current[static_cast<std::size_t>(jk.second)]);
                    const double cn = c.norm();
                    if (!(cn > amin))
                        continue;
                    axes.normals.push_back(c / cn);
                    const double w = std::exp(-beta * (misfit[static_cast<std::size_t>(jk.first)] +
                                                       misfit[static_cast<std::size_t>(jk.second)]));
                    axes.weights.push_back(w);
                    axes.total += w;
                }
                if (axes.normals.empty() || !(axes.total > 0.0))
                    continue;
                Eigen::Vector3d best = di;
                double bestCost = axes.Cost(di);
                auto consider = [&](const Eigen::Vector3d &x) {
                    const double c = axes.Cost(x);
                    if (c < bestCost)
                    {
                        bestCost = c;
                        best = x;
                    }
                };
                const mvg::Pair &pair = pairs[i];
                std::mt19937 generator(static_cast<std::uint32_t>(s) * 7919u + seedBase + pair.second * 97u +
                                       pair.first * 2654435761u);
                const auto N = static_cast<std::uint32_t>(ni.size());
                for (int k = 0; k < samples; ++k)
                {
                    const std::uint32_t p = BoundedDraw(generator, N);
                    const std::uint32_t q = BoundedDraw(generator, N);
                    if (p == q)
                        continue;
                    const Eigen::Vector3d c = ni[p].cross(ni[q]);
                    const double cn = c.norm();
                    if (cn > amin)
                        consider(c / cn);
                }
                for (const Eigen::Vector3d &c : candidates[i])
                    consider(c);
                if (best.dot(di) > 0.8660254037844387)
                {
                    best = NormalizeOrCopy(Eigen::Vector3d(0.5 * best + 0.5 * di));
                }
                next[i] = best;
                nextMisfit[i] = Misfit(precision[i], ni, best);
            }
        });
        std::size_t changed = 0;
        for (std::size_t i = 0; i < M; ++i)
        {
            deltas[i] = std::acos(std::min(std::abs(current[i].dot(next[i])), 1.0));
            changed += (next[i] - current[i]).norm() > 1e-9;
        }
        std::swap(current, next);
        std::swap(misfit, nextMisfit);
        const double medDeg = UpperMedian(deltas) * 180.0 / kPi;
        if (verbose)
            std::cout << "[TriDE] sweep " << (s + 1) << "/" << S << "  changed=" << changed << "/" << M
                      << "  median_delta=" << medDeg << " deg" << std::endl;
        if (s > 0 && tol > medDeg)
            break;
    }
    for (std::size_t l = 0; l < M; ++l)
    {
        result.directions[pairs[l]] = current[l];
        result.misfit[pairs[l]] = misfit[l];
    }
    return result;
}

unsigned GlobalSfM_CycleSync_Solver::RefineDirectionsHardSelection(const DirectionGraphTopology &topology,
                                                                   TriDECandidateMap &edge_candidates,
                                                                   CycleSyncDirectionMap &world_directions,
                                                                   const GlobalSfM_CycleSync_Options &options) const
{
    // Slots: edges whose exact key has a non-empty candidate list.
    std::vector<mvg::Pair> pairs;
    std::vector<const std::vector<TriDECandidate> *> lists;
    std::vector<int> slotOf(topology.edges.size(), -1);
    for (std::size_t e = 0; e < topology.edges.size(); ++e)
    {
        const auto found = edge_candidates.find(topology.edges[e]);
        if (found == edge_candidates.end() || found->second.empty())
            continue;
        slotOf[e] = static_cast<int>(pairs.size());
        pairs.push_back(topology.edges[e]);
        lists.push_back(&found->second);
    }
    const std::size_t M = pairs.size();
    if (M == 0)
        return 0;

    auto findEdge = [&](int p, int u) {
        const auto &adj = topology.adjacency[static_cast<std::size_t>(p)];
        const auto it = std::lower_bound(adj.begin(), adj.end(), std::make_pair(u, -1));
        return it != adj.end() && it->first == u ? it->second : -1;
    };
    std::vector<std::vector<std::pair<int, int>>> partners(M);
    for (std::size_t l = 0; l < M; ++l)
    {
        const int p = topology.pose_index.at(pairs[l].first);
        const int q = topology.pose_index.at(pairs[l].second);
        const int e = topology.edge_index.at(pairs[l]);
        for (const int t : topology.edge_triangles[static_cast<std::size_t>(e)])
        {
            const TopologyTriangle &tri = topology.triangles[static_cast<std::size_t>(t)];
            int u = tri.pose_a;
            if (u == p || u == q)
                u = tri.pose_b;
            if (u == p || u == q)
                u = tri.pose_c;
            const int epu = findEdge(p, u);
            const int equ = findEdge(q, u);
            if (epu < 0 || equ < 0)
                continue;
            const int j = slotOf[static_cast<std::size_t>(epu)];
            const int k = slotOf[static_cast<std::size_t>(equ)];
            if (j >= 0 && k >= 0)
                partners[l].push_back({j, k});
        }
    }
    const double beta = options.tride_beta > 0.0 ? options.tride_beta : 0.0;
    const double amin = options.tride_amin > 1e-9 ? options.tride_amin : 1e-9;
    const double tol = options.tride_tol_deg > 0.0 ? options.tride_tol_deg * kPi / 180.0 : 0.0;
    const int S = options.tride_sweeps >= 1 ? options.tride_sweeps : 1;

    std::vector<int> choice(M, 0);
    std::vector<int> nextChoice(M, 0);
    auto chosen = [&](std::size_t slot, const std::vector<int> &c) -> const TriDECandidate & {
        return (*lists[slot])[static_cast<std::size_t>(c[slot])];
    };
    auto planes = [&](std::size_t l) {
        TriangleAxes axes;
        std::vector<double> scores;
        double sMax = -std::numeric_limits<double>::infinity();
        for (const auto &jk : partners[l])
        {
            const TriDECandidate &cj = chosen(static_cast<std::size_t>(jk.first), choice);
            const TriDECandidate &ck = chosen(static_cast<std::size_t>(jk.second), choice);
            const Eigen::Vector3d x = cj.direction.cross(ck.direction);
            const double xn = x.norm();
            if (!(xn >= amin))
                continue;
            axes.normals.push_back(x / xn);
            scores.push_back(cj.support + ck.support);
            sMax = std::max(sMax, scores.back());
        }
        for (const double s : scores)
        {
            axes.weights.push_back(std::exp(beta * s - beta * sMax));
            axes.total += axes.weights.back();
        }
        return axes;
    };

    std::vector<double> deltas(M);
    for (int k = 0; k < S; ++k)
    {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, M, 1), [&](const tbb::blocked_range<std::size_t> &range) {
            for (std::size_t l = range.begin(); l != range.end(); ++l)
            {
                const std::vector<TriDECandidate> &list = *lists[l];
                nextChoice[l] = choice[l];
                const TriangleAxes axes = planes(l);
                if (list.empty() || axes.normals.empty() || !(axes.total > 0.0))
                    continue;
                int J = choice[l];
                double best = axes.Cost(list[static_cast<std::size_t>(J)].direction);
                for (std::size_t c = 0; c < list.size(); ++c)
                {
                    if (static_cast<int>(c) == choice[l])
                        continue;
                    const double cost = axes.Cost(list[c].direction);
                    if (cost < best)
                    {
                        best = cost;
                        J = static_cast<int>(c);
                    }
                }
                nextChoice[l] = J;
            }
        });
        for (std::size_t l = 0; l < M; ++l)
            deltas[l] = std::acos(std::min(std::abs(chosen(l, choice).direction.dot(chosen(l, nextChoice).direction)), 1.0));
        const double median = UpperMedian(deltas);
        choice = nextChoice;
        if (k > 0 && tol > median)
            break;
    }

    unsigned rescued = 0;
    std::vector<mvg::Pair> pruned;
    for (std::size_t l = 0; l < M; ++l)
    {
        const std::vector<TriDECandidate> &list = *lists[l];
        const TriDECandidate &V = chosen(l, choice);
        const Eigen::Vector3d d = V.direction;
        if (choice[l] != 0)
        {
            const double x = d.dot(list[0].direction);
            if (x <= -1.0 || (x > -1.0 && x < 1.0 && std::acos(x) * 180.0 / kPi > 0.1))
                ++rescued;
        }
        const TriangleAxes axes = planes(l);
        const bool support = !axes.normals.empty() && axes.total > 0.0;
        const double tc = support ? 1.0 - axes.Cost(d) : 0.0;
        const double X = V.support;
        const double margin = X > 1e-6 ? V.score / X : 0.0;
        bool accept;
        if (support)
        {
            accept = !(tc < 0.5 && X < 0.15);
            if (accept && V.cheirality_voted && margin < (tc > 0.85 ? 0.15 : 0.3))
                accept = false;
        }
        else
        {
            accept = X >= 0.25 && margin >= 0.3;
        }
        const mvg::Pair &ab = pairs[l];
        if (accept)
        {
            auto found = world_directions.find(ab);
            if (found != world_directions.end())
                found->second = d;
            else if ((found = world_directions.find({ab.second, ab.first})) != world_directions.end())
                found->second = -d;
        }
        else
        {
            pruned.push_back(ab);
        }
    }
    for (const mvg::Pair &ab : pruned)
    {
        world_directions.erase(ab);
        world_directions.erase({ab.second, ab.first});
        edge_candidates.erase(ab);
    }
    if (verbose)
        std::cout << "[TriDE] Hard-selection sweeps complete. Rescued " << rescued
                  << " edges from local optima. Pruned " << pruned.size() << " poor-quality edges." << std::endl;
    return rescued;
}

} // namespace align
