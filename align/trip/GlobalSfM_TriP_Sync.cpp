#include "align/trip/GlobalSfM_TriP_Engine.h"
#include "align/trip/TriPDisjointSet.h"

#include "camera/mvg/system/C_Progress.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <iostream>
#include <limits>
#include <queue>
#include <sstream>
#include <tuple>

namespace align {
namespace {

const double kInf = std::numeric_limits<double>::infinity();

bool AllFinite(const std::vector<double> &z)
{
    return std::all_of(z.begin(), z.end(), [](double v) { return std::isfinite(v); });
}

struct PairRecord
{
    double cost;
    int lowTriangle;
    int highTriangle;
    int edge;
    int i;
    int j;
    // Smallest cost first; equal costs by triangle index, then edge.
    bool operator>(const PairRecord &o) const
    {
        return std::tie(cost, lowTriangle, highTriangle, edge, i, j) >
               std::tie(o.cost, o.lowTriangle, o.highTriangle, o.edge, o.i, o.j);
    }
};
using MinHeap = std::priority_queue<PairRecord, std::vector<PairRecord>, std::greater<PairRecord>>;


} // namespace

double GlobalSfM_TriP_Engine::MedianPairResidual(const std::vector<double> &x,
                                                 const std::vector<unsigned char> &active) const
{
    if (m < 1)
        return kInf;
    SpreadGroups groups;
    groups.offsets.assign(static_cast<std::size_t>(m) + 1, 0);
    auto usable = [&](int e) {
        const std::int64_t begin = edge_pool_offsets[e], stop = edge_pool_offsets[e + 1];
        return stop - begin >= 2 && active[edge_pool_entries[begin].triangle];
    };
    for (int e = 0; e < m; ++e) {
        std::int64_t count = 0;
        if (usable(e))
            for (std::int64_t p = edge_pool_offsets[e]; p < edge_pool_offsets[e + 1]; ++p)
                if (edge_pool_entries[p].sqrt_weight > 0.0 && std::isfinite(x[edge_pool_entries[p].triangle]))
                    ++count;
        groups.offsets[e + 1] = groups.offsets[e] + count;
    }
    groups.values.resize(static_cast<std::size_t>(groups.offsets[m]));
    tbb::parallel_for(
        tbb::blocked_range<int>(0, m, 1),
        [&](const tbb::blocked_range<int> &r) {
            for (int e = r.begin(); e < r.end(); ++e) {
                if (groups.offsets[e + 1] == groups.offsets[e])
                    continue;
                double *out = groups.values.data() + groups.offsets[e];
                for (std::int64_t p = edge_pool_offsets[e]; p < edge_pool_offsets[e + 1]; ++p) {
                    const PoolEntry &q = edge_pool_entries[p];
                    if (q.sqrt_weight > 0.0 && std::isfinite(x[q.triangle]))
                        *out++ = x[q.triangle] + q.log_sine;
                }
                std::sort(groups.values.data() + groups.offsets[e], out);
            }
        },
        tbb::auto_partitioner());
    std::int64_t pairs = 0;
    double hi = 0.0;
    for (int e = 0; e < m; ++e) {
        const std::int64_t k = groups.offsets[e + 1] - groups.offsets[e];
        pairs += k * (k - 1) / 2;
        if (k >= 2)
            hi = std::max(hi, groups.values[groups.offsets[e + 1] - 1] - groups.values[groups.offsets[e]]);
    }
    if (pairs == 0)
        return kInf;
    const std::int64_t g = pairs / 2 + 1;
    if (CountPairsWithinWindow(groups, 0.0) >= g)
        return 0.0;
    double lo = 0.0;
    for (int step = 0; step < 200; ++step) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi)
            break;
        if (CountPairsWithinWindow(groups, mid) < g)
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

Eigen::VectorXd GlobalSfM_TriP_Engine::BuildSpanningTreeSeed(bool reliabilityBiased,
                                                             const std::vector<unsigned char> &active,
                                                             const std::vector<int> &activeList) const
{
    const int T = static_cast<int>(triangles.size());
    const double gate = FloorPairThreshold(options.trip_max_log_ratio);
    std::vector<double> seedCost(T);
    for (int t = 0; t < T; ++t)
        seedCost[t] = (std::isfinite(triangles[t].closure) && triangles[t].closure >= 0.0) ? triangles[t].closure : 1e9;

    std::vector<std::vector<std::int64_t>> lists(m);
    tbb::parallel_for(
        tbb::blocked_range<int>(0, m, 1),
        [&](const tbb::blocked_range<int> &r) {
            for (int e = r.begin(); e < r.end(); ++e) {
                const std::int64_t begin = edge_pool_offsets[e], stop = edge_pool_offsets[e + 1];
                if (stop - begin < 2 || !active[edge_pool_entries[begin].triangle])
                    continue;
                std::vector<std::pair<double, std::int64_t>> keyed;
                for (std::int64_t k = begin; k < stop; ++k) {
                    const PoolEntry &q = edge_pool_entries[k];
                    if (!(q.sqrt_weight > 0.0))
                        continue;
                    const double w = std::max(q.sqrt_weight, 1e-12);
                    const double key = reliabilityBiased ? 1.0 / w : std::sqrt(std::max(seedCost[q.triangle], 0.0)) / w;
                    keyed.emplace_back(key, k);
                }
                std::sort(keyed.begin(), keyed.end());
                for (const auto &entry : keyed)
                    lists[e].push_back(entry.second);
            }
        },
        tbb::auto_partitioner());

    auto record = [&](int e, int i, int j) {
        const PoolEntry &a = edge_pool_entries[lists[e][i]], &b = edge_pool_entries[lists[e][j]];
        const double wn = (a.sqrt_weight * b.sqrt_weight) / max_pair_weight;
        double cost;
        if (reliabilityBiased)
            cost = wn * wn > 1e-9 ? 1.0 / (wn * wn) : 999999999.9999999;
        else
            cost = std::sqrt(seedCost[a.triangle] * seedCost[b.triangle]) / std::max(wn, 1e-9);
        return PairRecord{cost, std::min(a.triangle, b.triangle), std::max(a.triangle, b.triangle), e, i, j};
    };
    std::vector<MinHeap> heaps(m);
    MinHeap global;
    for (int e = 0; e < m; ++e) {
        if (lists[e].size() < 2)
            continue;
        for (int i = 0; i + 1 < static_cast<int>(lists[e].size()); ++i)
            heaps[e].push(record(e, i, i + 1));
        global.push(heaps[e].top());
    }

    struct Link
    {
        int target;
        double delta;
        bool forward;
    };
    std::vector<std::vector<Link>> links(T);
    std::vector<int> parent(T), rank(T, 0);
    for (int t = 0; t < T; ++t)
        parent[t] = t;
    const int A = static_cast<int>(activeList.size());
    double largest = -kInf;
    bool outOfOrder = false;
    int unions = 0;
    while (!global.empty() && unions < A - 1) {
        const PairRecord top = global.top();
        global.pop();
        heaps[top.edge].pop();
        if (top.cost < 0.999999999999 * largest)
            outOfOrder = true;
        largest = std::max(largest, top.cost);
        if (top.j + 1 < static_cast<int>(lists[top.edge].size()))
            heaps[top.edge].push(record(top.edge, top.i, top.j + 1));
        if (!heaps[top.edge].empty())
            global.push(heaps[top.edge].top());
        const PoolEntry &a = edge_pool_entries[lists[top.edge][top.i]];
        const PoolEntry &b = edge_pool_entries[lists[top.edge][top.j]];
        const double d = a.log_sine - b.log_sine;
        const double product = a.sqrt_weight * b.sqrt_weight;
        if (!std::isfinite(d) || std::abs(d) > gate || !std::isfinite(product) || product < 1e-9)
            continue;
        int ra = trip_detail::FindRootCompressing(parent, a.triangle), rb = trip_detail::FindRootCompressing(parent, b.triangle);
        if (ra == rb)
            continue;
        if (rank[ra] < rank[rb])
            std::swap(ra, rb);
        parent[rb] = ra;
        if (rank[ra] == rank[rb])
            ++rank[ra];
        const PoolEntry &low = a.triangle < b.triangle ? a : b;
        const PoolEntry &high = a.triangle < b.triangle ? b : a;
        const double delta = low.log_sine - high.log_sine;
        links[low.triangle].push_back({high.triangle, delta, true});
        links[high.triangle].push_back({low.triangle, delta, false});
        ++unions;
    }
    if (outOfOrder && verbose)
        std::cerr << "[TriP] Spanning-tree seed is not the exact MST: staircase emitted pairs out of cost order.\n";

    std::vector<double> z(T, 0.0);
    std::vector<unsigned char> visited(T, 0);
    for (int r : activeList) {
        if (visited[r] || links[r].empty())
            continue;
        visited[r] = 1;
        std::deque<int> queue{r};
        while (!queue.empty()) {
            const int u = queue.front();
            queue.pop_front();
            for (const Link &link : links[u]) {
                if (visited[link.target])
                    continue;
                visited[link.target] = 1;
                z[link.target] = link.forward ? z[u] + link.delta : z[u] - link.delta;
                queue.push_back(link.target);
            }
        }
    }
    if (A > 0)
        CenterLogScalesPerComponent(activeList, z);
    return Eigen::Map<Eigen::VectorXd>(z.data(), T);
}

bool GlobalSfM_TriP_Engine::RunWeiszfeldSweeps(std::vector<double> &z, int maxIterations, const char *label,
                                               const std::vector<unsigned char> &active,
                                               const std::vector<int> &activeList, double gate, double c,
                                               double alpha) const
{
    if (maxIterations < 1)
        return false;
    const std::vector<mvg::Pair> chunks = BuildActiveChunks(activeList);
    const double invW = 1.0 / max_pair_weight, invC2 = 1.0 / (c * c);
    const double tol = options.trip_sync_tolerance;
    const int period = std::max(1, options.trip_sync_eval_period);
    std::vector<double> best = z, prev, next;
    double Fbest = SyncObjective(z, active, gate, c);
    int streak = 0, stall = 0;
    const std::string name(label);
    for (int it = 1; it <= maxIterations; ++it) {
        if (progress && progress->isCanceled())
            return false;
        prev = z;
        next = z;
        for (std::size_t t = 0; t < next.size(); ++t)
            if (!active[t])
                next[t] = 0.0;
        SweepLogScales(chunks, activeList, z, gate, invW, invC2, alpha, next);
        z.swap(next);
        if (!AllFinite(z)) {
            z = prev;
            break;
        }
        for (int t : activeList)
            z[t] = std::isfinite(z[t]) ? std::min(std::max(z[t], -20.0), 20.0) : 0.0;
        CenterLogScalesPerComponent(activeList, z);
        double diff = 0.0, base = 0.0;
        for (std::size_t t = 0; t < z.size(); ++t) {
            diff += (z[t] - prev[t]) * (z[t] - prev[t]);
            base += prev[t] * prev[t];
        }
        base = std::sqrt(base);
        const double rel = z.empty() ? 0.0 : std::sqrt(diff) / (base <= 1e-12 ? 1e-12 : base);
        const bool relFinite = std::isfinite(rel);
        streak = relFinite && rel < tol ? streak + 1 : 0;
        if ((it - 1) % period == 0 || it == maxIterations) {
            const double F = SyncObjective(z, active, gate, c);
            if ((std::isfinite(F) || m == 0) && F < 0.9999 * Fbest) {
                best = z;
                Fbest = F;
                stall = 0;
            } else {
                ++stall;
            }
        }
        std::ostringstream line;
        line << "[TriP] " << name;
        if (streak >= 2 && it >= options.trip_sync_min_iterations) {
            line << " sync reached IRLS fixed point after " << it << " iterations.";
        } else if (streak <= 1 && it >= options.trip_sync_min_iterations && relFinite && rel < tol &&
                   stall >= options.trip_sync_patience) {
            line << " sync converged after " << it << " iterations, best score residual=" << Fbest;
        } else if (Fbest < 1e-9 && relFinite && rel < tol && stall >= 1) {
            line << " sync: constraints exactly consistent (median " << Fbest << "); early exit at iteration " << it
                 << ".";
        } else if (stall == 10) {
            line << " sync stagnated after " << it << " iterations (best score residual " << Fbest << ").";
        } else {
            continue;
        }
        Log(line.str());
        break;
    }
    const double Ff = SyncObjective(z, active, gate, c), Fb = SyncObjective(best, active, gate, c);
    std::ostringstream line;
    line << "[TriP] " << name << " best-iterate restore: F(final)=" << Ff << " F(best)=" << Fb;
    Log(line.str());
    if (std::isfinite(Ff) && std::isfinite(Fb) && Fb < Ff)
        z = best;
    if (!AllFinite(z))
        return false;
    CenterLogScalesPerComponent(activeList, z);
    return true;
}

void GlobalSfM_TriP_Engine::PolishLogScales(std::vector<double> &z, const std::vector<unsigned char> &active,
                                            const std::vector<int> &activeList, double gate, double c) const
{
    // The sweeps relax one triangle at a time, so a length error spread over many triangles fades
    // only after thousands of sweeps; conjugate gradients remove it in a few hundred products.
    constexpr int kPasses = 30, kIterations = 1000;
    constexpr double kSolveTolerance = 1e-5, kStepTolerance = 1e-7;
    const double Fstart = SyncObjective(z, active, gate, c);
    if (!std::isfinite(Fstart))
        return;
    const std::vector<mvg::Pair> chunks = BuildActiveChunks(activeList);
    const double invW = 1.0 / max_pair_weight, invC2 = 1.0 / (c * c);
    const std::size_t T = z.size();
    auto dot = [&](const std::vector<double> &a, const std::vector<double> &b) {
        double sum = 0.0;
        for (int t : activeList)
            sum += a[t] * b[t];
        return sum;
    };
    std::vector<double> diagonal(T, 0.0), rhs(T, 0.0), y, r(T, 0.0), s(T, 0.0), p(T, 0.0), q(T, 0.0);
    double Fbest = Fstart;
    int passes = 0;
    std::int64_t products = 0;
    for (int pass = 0; pass < kPasses; ++pass) {
        if (progress && progress->isCanceled())
            break;
        LogScaleSystemDiagonal(chunks, activeList, z, gate, invW, invC2, diagonal, rhs);
        y = z;
        ApplyLogScaleSystem(chunks, activeList, z, y, gate, invW, invC2, q);
        ++products;
        for (int t : activeList) {
            r[t] = rhs[t] - q[t];
            s[t] = diagonal[t] > 1e-300 ? r[t] / diagonal[t] : 0.0;
            p[t] = s[t];
        }
        const double stop = kSolveTolerance * std::sqrt(dot(rhs, rhs));
        double rs = dot(r, s);
        for (int it = 0; it < kIterations && std::sqrt(dot(r, r)) > stop; ++it) {
            ApplyLogScaleSystem(chunks, activeList, z, p, gate, invW, invC2, q);
            ++products;
            const double pq = dot(p, q);
            if (!(pq > 0.0) || !std::isfinite(pq))
                break;
            const double step = rs / pq;
            for (int t : activeList) {
                y[t] += step * p[t];
                r[t] -= step * q[t];
                s[t] = diagonal[t] > 1e-300 ? r[t] / diagonal[t] : 0.0;
            }
            const double next = dot(r, s);
            const double beta = next / rs;
            rs = next;
            for (int t : activeList)
                p[t] = s[t] + beta * p[t];
        }
        if (!AllFinite(y))
            break;
        for (int t : activeList)
            y[t] = std::min(std::max(y[t], -20.0), 20.0);
        CenterLogScalesPerComponent(activeList, y);
        const double F = SyncObjective(y, active, gate, c);
        if (!(std::isfinite(F) && F < Fbest))
            break;
        const bool flat = !(F < 0.9999 * Fbest); // the sweeps' own test of an improvement
        double diff = 0.0, base = 0.0;
        for (int t : activeList) {
            diff += (y[t] - z[t]) * (y[t] - z[t]);
            base += z[t] * z[t];
        }
        z.swap(y);
        Fbest = F;
        ++passes;
        if (flat || std::sqrt(diff) <= kStepTolerance * std::max(std::sqrt(base), 1e-12))
            break;
    }
    std::ostringstream line;
    line << "[TriP] Conjugate-gradient polish: F " << Fstart << " -> " << Fbest << " after " << passes
         << " reweighted pass(es), " << products << " products.";
    Log(line.str());
}

bool GlobalSfM_TriP_Engine::SyncLogScales(Eigen::VectorXd &result)
{
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    {
        std::ostringstream line;
        line << "[TriP] Synchronizing log-scales (Weiszfeld sweeps, fixed Cauchy c=" << options.trip_cauchy_c << ")...";
        Log(line.str());
    }
    if (triangles.empty() || triangle_graph_edge_count == 0)
        return false;
    const int T = static_cast<int>(triangles.size());
    const double gate = FloorPairThreshold(options.trip_max_log_ratio);
    const std::int64_t largest =
        component_triangle_count.empty() ? 0 : *std::max_element(component_triangle_count.begin(), component_triangle_count.end());
    const std::int64_t floorSize =
        std::max(static_cast<std::int64_t>(std::ceil(static_cast<double>(largest) *
                                                     std::max(options.trip_min_component_fraction, 0.0))),
                 static_cast<std::int64_t>(std::max(options.trip_min_component_triangles, 1)));
    std::vector<unsigned char> active(T, 0);
    std::vector<int> activeList;
    for (int t = 0; t < T; ++t) {
        if (component_triangle_count[triangle_component[t]] >= floorSize) {
            active[t] = 1;
            activeList.push_back(t);
        }
    }
    if (activeList.empty()) {
        if (verbose)
            std::cerr << "[TriP] No triangle component met the size floor " << floorSize
                      << "; log-scale sync cannot proceed.\n";
        return false;
    }
    {
        std::ostringstream line;
        line << "[TriP] Sync solving " << activeList.size() << "/" << T << " triangles over " << component_count
             << " component(s) (size floor " << floorSize << ").";
        Log(line.str());
    }
    const double c = options.trip_cauchy_c > 1e-4 ? options.trip_cauchy_c : 1e-4;
    const int escapeCap =
        options.trip_escape_max_iterations >= 1 ? options.trip_escape_max_iterations : options.trip_sync_max_iterations;
    const Eigen::VectorXd seed = BuildSpanningTreeSeed(false, active, activeList);
    if (!seed.allFinite()) {
        if (verbose)
            std::cerr << "[TriP] Spanning-tree initialization produced non-finite log-scales.\n";
        return false;
    }
    std::vector<double> z(seed.data(), seed.data() + T);
    for (int t = 0; t < T; ++t)
        if (!active[t])
            z[t] = 0.0;
    Log("[TriP] Spanning-tree initialization produced in " + std::to_string(elapsed()) + "s");
    const double option = options.trip_sync_alpha;
    const double alpha = (std::isnan(option) || option >= 1.0) ? 1.0 : std::max(option, 0.05);
    {
        std::ostringstream line;
        line << "[TriP] Sync solver: fused Weiszfeld (T=" << activeList.size() << ", E=" << triangle_graph_edge_count
             << ", alpha=" << alpha << ", fixed c=" << c << ")";
        Log(line.str());
    }
    if (!RunWeiszfeldSweeps(z, options.trip_sync_max_iterations, "primary", active, activeList, gate, c, alpha)) {
        if (verbose)
            std::cerr << "[TriP] Primary log-scale synchronization failed.\n";
        return false;
    }
    double r = MedianPairResidual(z, active);
    {
        std::ostringstream line;
        line << "[TriP] Primary sync median residual=" << r << " finished in " << elapsed() << "s";
        Log(line.str());
    }
    if (!std::isfinite(r))
        return false;
    if (r > options.trip_escape_threshold) {
        std::ostringstream line;
        line << "[TriP] Median residual " << r << " exceeds escape threshold " << options.trip_escape_threshold
             << "; trying reliability-biased spanning tree.";
        Log(line.str());
        const Eigen::VectorXd seed2 = BuildSpanningTreeSeed(true, active, activeList);
        if (seed2.allFinite()) {
            std::vector<double> z2(seed2.data(), seed2.data() + T);
            if (!RunWeiszfeldSweeps(z2, escapeCap, "escape", active, activeList, gate, c, alpha)) {
                Log("[TriP] Bad-basin escape solve failed; keeping primary solution.");
            } else {
                const double r2 = MedianPairResidual(z2, active);
                const double F2 = SyncObjective(z2, active, gate, c), F1 = SyncObjective(z, active, gate, c);
                std::ostringstream escape;
                escape << "[TriP] Escape sync median residual=" << r2 << "  F(escape)=" << F2 << " F(primary)=" << F1;
                Log(escape.str());
                if (std::isfinite(F2) && F2 < F1) {
                    z.swap(z2);
                    std::ostringstream improved;
                    improved << "[TriP] Bad-basin escape improved robust objective F: " << F1 << " -> " << F2;
                    Log(improved.str());
                } else {
                    Log("[TriP] Bad-basin escape did not improve the acceptance metric; keeping primary solution.");
                }
            }
        }
    }
    if (!AllFinite(z))
        return false;
    PolishLogScales(z, active, activeList, gate, c);
    CenterLogScalesPerComponent(activeList, z);
    r = MedianPairResidual(z, active);
    if (verbose) {
        double lo = kInf, hi = -kInf, sum = 0.0;
        for (int t : activeList) {
            lo = std::min(lo, z[t]);
            hi = std::max(hi, z[t]);
            sum += z[t];
        }
        std::ostringstream line;
        line << "[TriP] Final sync median residual=" << r << ", z min=" << lo << ", z max=" << hi
             << ", z mean=" << sum / std::max<std::size_t>(activeList.size(), 1) << " in " << elapsed() << "s";
        Log(line.str());
    }
    result = Eigen::Map<Eigen::VectorXd>(z.data(), T);
    return true;
}

} // namespace align
