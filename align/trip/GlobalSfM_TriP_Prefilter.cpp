#include "align/trip/GlobalSfM_TriP_Engine.h"
#include "align/trip/TriPDisjointSet.h"

#include <Eigen/Geometry>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <sstream>

namespace align {
namespace {

double Clamp01(double v)
{
    return std::isfinite(v) ? std::min(std::max(v, 0.0), 1.0) : 1.0;
}

// Value of the given rank in ascending order (selection on a copy).
double ValueOfRank(std::vector<double> values, std::size_t rank)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank), values.end());
    return values[rank];
}


} // namespace

void GlobalSfM_TriP_Engine::Log(const std::string &line) const
{
    if (verbose)
        std::cout << line << '\n';
}

double GlobalSfM_TriP_Engine::TriangleWeight(const RetainedTriangle &t, double c) const
{
    const double prior = std::min({Clamp01(edge_prior_weight[t.e_ij]), Clamp01(edge_prior_weight[t.e_jk]),
                                   Clamp01(edge_prior_weight[t.e_ki])});
    const double ratio = t.closure / c;
    const double closureFactor = 1.0 / (1.0 + ratio * ratio);
    const double exponent = options.trip_prior_weight_exponent;
    if (!(exponent > 0.0))
        return closureFactor;
    const double base = prior > 0.0 ? prior : 0.001;
    const double priorFactor = std::min(std::max(std::pow(base, exponent), 0.001), 1.0);
    return closureFactor * priorFactor;
}

bool GlobalSfM_TriP_Engine::AdmitRescueTriangle(const RetainedTriangle &candidate, double c,
                                                std::vector<std::vector<int>> &lists)
{
    if (candidate.i < 0 || candidate.j < 0 || candidate.k < 0)
        return false;
    double w = TriangleWeight(candidate, c);
    if (!std::isfinite(w) || w <= 0.0 || w < 1e-6)
        return false;
    RetainedTriangle t = candidate;
    t.weight = std::min(w, 0.001);
    const int index = static_cast<int>(triangles.size());
    triangles.push_back(t);
    for (int e : {t.e_ij, t.e_jk, t.e_ki})
        lists[e].push_back(index);
    return true;
}

void GlobalSfM_TriP_Engine::PrefilterTriangles()
{
    Log("[TriP] Prefiltering triangles (shape + closure + support).");
    active_edge_count = 0;
    largest_component_size = 0;
    largest_component_fraction = 0.0;
    triangles.clear();
    edge_pool_offsets.assign(1, 0);
    edge_pool_entries.clear();
    if (n < 1 || m < 1)
        return;

    const double floorF = options.trip_min_sine_floor > 1e-6 ? options.trip_min_sine_floor : 1e-6;
    std::vector<RawTriangleRecord> raw;
    EnumerateRawTriangles(raw);
    std::vector<double> sines, closures;
    for (const RawTriangleRecord &r : raw) {
        if (r.valid && r.min_sine > floorF) {
            sines.push_back(r.min_sine);
            closures.push_back(r.closure);
        }
    }

    const double userSine = options.trip_min_sine;
    double T = userSine > 0.0 ? std::max(userSine, floorF) : floorF;
    if (!sines.empty()) {
        const std::size_t k = std::min(static_cast<std::size_t>(std::floor(0.15 * sines.size())), sines.size() - 1);
        const double p15 = ValueOfRank(sines, k);
        T = userSine > 0.0 ? std::max(std::min(userSine, p15), floorF) : floorF;
        std::ostringstream line;
        line << "[TriP] Adaptive collinearity threshold: " << T << " (user option: " << userSine
             << ", hard floor: " << floorF << ", 15th percentile: " << p15 << ")";
        Log(line.str());
    }

    double L = options.trip_max_closure > 1e-6 ? options.trip_max_closure : 1e-6;
    if (options.trip_adaptive_closure && !closures.empty()) {
        const double q = std::min(std::max(options.trip_closure_percentile, 0.0), 1.0);
        const double pos = q * static_cast<double>(closures.size() - 1);
        const std::size_t idx = static_cast<std::size_t>(std::floor(pos));
        const double frac = pos - static_cast<double>(idx);
        const double lo = ValueOfRank(closures, idx);
        const double hi = ValueOfRank(closures, std::min(idx + 1, closures.size() - 1));
        const double pct = (1.0 - frac) * lo + frac * hi;
        L = std::max(std::min(pct, L), 1e-6);
        std::ostringstream line;
        line << "[TriP] Adaptive closure residual limit: " << L << " (base option: " << options.trip_max_closure
             << ", percentile: " << pct << ")";
        Log(line.str());
    }

    const double c = options.trip_cauchy_c > 0.001 ? options.trip_cauchy_c : 0.001;
    for (const RawTriangleRecord &r : raw) {
        if (!r.valid || !(r.min_sine >= T) || !(r.closure <= L))
            continue;
        RetainedTriangle t;
        t.i = r.i;
        t.j = r.j;
        t.k = r.k;
        t.e_ij = FindEdgeId(r.i, r.j);
        t.e_jk = FindEdgeId(r.j, r.k);
        t.e_ki = FindEdgeId(r.k, r.i);
        if (t.e_ij < 0 || t.e_jk < 0 || t.e_ki < 0)
            continue;
        const Eigen::Vector3d dij = EdgeDirection(r.i, r.j), djk = EdgeDirection(r.j, r.k),
                              dki = EdgeDirection(r.k, r.i);
        t.sine_i = dki.cross(dij).norm(); // angle at i, between its two sides
        t.sine_j = dij.cross(djk).norm();
        t.sine_k = djk.cross(dki).norm();
        t.closure = r.closure;
        const double w = TriangleWeight(t, c);
        if (!std::isfinite(w) || w <= 0.0 || w < 1e-6)
            continue;
        t.weight = std::min(w, 1.0);
        triangles.push_back(t);
    }
    {
        std::ostringstream line;
        line << "[TriP] Triangles: raw=" << raw.size() << " retained=" << triangles.size() << " (n=" << n
             << " cameras, m=" << m << " edges)";
        Log(line.str());
    }
    if (verbose && !triangles.empty()) {
        std::vector<double> v;
        for (const RetainedTriangle &t : triangles)
            v.push_back(t.closure);
        std::sort(v.begin(), v.end());
        const std::size_t N = v.size();
        auto at = [&](double q) { return v[static_cast<std::size_t>(std::floor(q * static_cast<double>(N - 1)))]; };
        std::ostringstream line;
        line << "[TriP] Retained triangle closure residuals:" << " count=" << N << " p10=" << at(0.1)
             << " p50=" << at(0.5) << " p90=" << at(0.9) << " p99=" << at(0.99) << " max=" << v[N - 1];
        Log(line.str());
    }

    std::vector<std::vector<int>> lists(m);
    for (int t = 0; t < static_cast<int>(triangles.size()); ++t)
        for (int e : {triangles[t].e_ij, triangles[t].e_jk, triangles[t].e_ki})
            lists[e].push_back(t);
    const int K = std::max(options.trip_max_triangles_per_edge, 1);
    {
        std::ostringstream line;
        line << "[TriP] Edge-triangle incidences before the cap: " << 3 * triangles.size()
             << " (= 3x retained triangles; cap=" << K << "/edge)";
        Log(line.str());
    }
    for (auto &list : lists) {
        if (static_cast<int>(list.size()) > K) {
            std::nth_element(list.begin(), list.begin() + (K - 1), list.end(),
                             [this](int x, int y) { return TrianglePrecedes(x, y); });
            list.resize(K);
        }
        std::sort(list.begin(), list.end());
    }

    if (options.trip_coverage_rescue) {
        const double Fr = options.trip_rescue_min_sine > 1e-6 ? options.trip_rescue_min_sine : 1e-6;
        const double Cr = options.trip_max_closure > 1e-6 ? options.trip_max_closure : 1e-6;
        int edgeRescues = 0, cameraRescues = 0;
        for (int e = 0; e < m; ++e) {
            if (!lists[e].empty())
                continue;
            const int a = edge_endpoints(e, 0), b = edge_endpoints(e, 1);
            const int camera = camera_incidence[b].size() < camera_incidence[a].size() ? b : a;
            if (AdmitRescueTriangle(FindBestClosingTriangle(camera, e, Fr, Cr), c, lists))
                ++edgeRescues;
        }
        std::vector<int> covered(n, 0);
        for (int e = 0; e < m; ++e) {
            if (!lists[e].empty()) {
                ++covered[edge_endpoints(e, 0)];
                ++covered[edge_endpoints(e, 1)];
            }
        }
        for (int u = 0; u < n; ++u) {
            if (covered[u] != 0)
                continue;
            if (AdmitRescueTriangle(FindBestClosingTriangle(u, -1, Fr, Cr), c, lists)) {
                const RetainedTriangle &t = triangles.back();
                ++covered[t.i];
                ++covered[t.j];
                ++covered[t.k];
                ++cameraRescues;
            }
        }
        if (edgeRescues + cameraRescues > 0) {
            std::ostringstream line;
            line << "[TriP] Coverage rescue: " << edgeRescues << " triangle-less edge(s), " << cameraRescues
                 << " triangle-less camera(s) admitted (shape floor " << Fr << ", closure ceiling " << Cr << ").";
            Log(line.str());
        }
    }

    edge_pool_offsets.assign(static_cast<std::size_t>(m) + 1, 0);
    for (int e = 0; e < m; ++e)
        edge_pool_offsets[e + 1] = edge_pool_offsets[e] + static_cast<std::int64_t>(lists[e].size());
    edge_pool_entries.reserve(static_cast<std::size_t>(edge_pool_offsets[m]));
    for (int e = 0; e < m; ++e) {
        for (int t : lists[e]) {
            const RetainedTriangle &tri = triangles[t];
            const double s = e == tri.e_ij ? tri.sine_k : (e == tri.e_jk ? tri.sine_i : tri.sine_j);
            PoolEntry entry;
            entry.triangle = t;
            if (std::isfinite(s) && s > 1e-12) {
                entry.log_sine = std::log(s);
                entry.sqrt_weight = std::sqrt(Clamp01(tri.weight));
            }
            edge_pool_entries.push_back(entry);
        }
    }
    Log("[TriP] Retained " + std::to_string(triangles.size()) + " triangles.");
}

void GlobalSfM_TriP_Engine::BuildTriangleGraph()
{
    max_pair_weight = 1.0;
    triangle_graph_edge_count = 0;
    triangle_component.clear();
    component_triangle_count.clear();
    component_count = 0;
    if (triangles.empty() || edge_pool_entries.empty())
        return;
    const auto start = std::chrono::steady_clock::now();
    Log("[TriP] Building triangle graph (all shared-edge pool pairs)...");
    const double gate = options.trip_max_log_ratio > 0.1 ? options.trip_max_log_ratio : 0.1;

    struct Accumulator
    {
        std::int64_t count = 0;
        double maxProduct = 0.0;
    };
    tbb::enumerable_thread_specific<Accumulator> accumulators;
    tbb::parallel_for(
        tbb::blocked_range<int>(0, m, 1),
        [&](const tbb::blocked_range<int> &r) {
            Accumulator &a = accumulators.local();
            CountTriangleGraphEdges(r.begin(), r.end(), gate, a.count, a.maxProduct);
        },
        tbb::auto_partitioner());
    double M = 0.0;
    for (const Accumulator &a : accumulators) {
        triangle_graph_edge_count += a.count;
        M = std::max(M, a.maxProduct);
    }
    max_pair_weight = M > 1e-12 ? M : 1.0;

    const int T = static_cast<int>(triangles.size());
    std::vector<int> parent(T), rank(T, 0), size(T, 1);
    for (int t = 0; t < T; ++t)
        parent[t] = t;
    for (int e = 0; e < m; ++e) {
        const std::int64_t begin = edge_pool_offsets[e], stop = edge_pool_offsets[e + 1];
        for (std::int64_t p = begin + 1; p < stop; ++p) {
            const int first = trip_detail::FindRootCompressing(parent, edge_pool_entries[begin].triangle);
            const int other = trip_detail::FindRootCompressing(parent, edge_pool_entries[p].triangle);
            if (first == other)
                continue;
            if (rank[first] < rank[other]) {
                parent[first] = other;
                size[other] += size[first];
            } else if (rank[other] < rank[first]) {
                parent[other] = first;
                size[first] += size[other];
            } else {
                parent[first] = other;
                size[other] += size[first];
                ++rank[other];
            }
        }
    }
    std::map<int, int> labels;
    triangle_component.resize(T);
    for (int t = 0; t < T; ++t) {
        const int root = trip_detail::FindRootCompressing(parent, t);
        auto it = labels.emplace(root, static_cast<int>(labels.size())).first;
        triangle_component[t] = it->second;
        if (it->second == static_cast<int>(component_triangle_count.size()))
            component_triangle_count.push_back(0);
        ++component_triangle_count[it->second];
    }
    component_count = static_cast<int>(labels.size());
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    std::ostringstream line;
    line << "[TriP] Built " << triangle_graph_edge_count << " in " << seconds << "s"
         << " triangle-graph edges (implicit pool pairs over " << m << " camera edges; would be ~"
         << triangle_graph_edge_count / 32768 << " MB materialized).";
    Log(line.str());
}

} // namespace align
