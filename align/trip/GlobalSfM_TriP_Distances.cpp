#include "align/trip/GlobalSfM_TriP_Engine.h"
#include "align/trip/TriPDisjointSet.h"

#include <Eigen/Geometry>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <sstream>

namespace align {
namespace {

// Union by rank; on equal ranks b's root goes under a's (the representative decides ties later).
struct CameraForest
{
    explicit CameraForest(int n) : parent(n), rank(n, 0), size(n, 1)
    {
        std::iota(parent.begin(), parent.end(), 0);
    }
    int find(int v) { return trip_detail::FindRootCompressing(parent, v); }
    int unite(int a, int b)
    {
        a = find(a);
        b = find(b);
        if (a == b)
            return size[a];
        if (rank[a] < rank[b])
            std::swap(a, b);
        else if (rank[a] == rank[b])
            ++rank[a];
        parent[b] = a;
        size[a] += size[b];
        return size[a];
    }
    std::vector<int> parent, rank, size;
};

} // namespace

double GlobalSfM_TriP_Engine::SelectionMedian(std::vector<double> values)
{
    const std::size_t k = values.size();
    if (k == 0)
        return std::numeric_limits<double>::infinity();
    const std::size_t mid = k / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
    const double upper = values[mid];
    if (k % 2 == 1)
        return upper;
    const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid));
    return 0.5 * (lower + upper);
}

void GlobalSfM_TriP_Engine::ReportDroppedCamera(int c, const std::vector<unsigned char> &covered) const
{
    int degree = 0, activeEdges = 0, withTriangles = 0;
    for (int j : camera_neighbors[c]) {
        const int e = FindEdgeId(c, j);
        if (e < 0)
            continue;
        ++degree;
        activeEdges += covered[e] ? 1 : 0;
        if (edge_pool_offsets[e + 1] > edge_pool_offsets[e]) {
            ++withTriangles;
            continue;
        }
        int candidates = 0;
        double bestClosure = 1e9, bestMinCoeff = 0.0;
        const std::vector<int> &around = camera_neighbors[j];
        for (int k : camera_neighbors[c]) {
            if (k == c || k == j || !std::binary_search(around.begin(), around.end(), k))
                continue;
            const Eigen::Vector3d d1 = EdgeDirection(c, j), d2 = EdgeDirection(j, k), d3 = EdgeDirection(k, c);
            const double sj = d1.cross(d2).norm(), sc = d1.cross(d3).norm(), sk = d2.cross(d3).norm();
            const double norm = std::sqrt(sk * sk + sc * sc + sj * sj);
            if (!(norm > 1e-12))
                continue;
            ++candidates;
            bestClosure = std::min(bestClosure, (sk * d1 + sc * d2 + sj * d3).norm() / norm);
            bestMinCoeff = std::max(bestMinCoeff, std::min({sj, sc, sk}));
        }
        std::ostringstream line;
        line << "[TriP]   Starved edge (" << c << "," << j << "): candidates=" << candidates
             << " best_closure=" << bestClosure << " best_min_coeff=" << bestMinCoeff;
        Log(line.str());
    }
    std::ostringstream line;
    line << "[TriP] Dropped camera " << camera_to_pose.at(c) << ": degree=" << degree << " active=" << activeEdges
         << " edges_with_triangles=" << withTriangles;
    Log(line.str());
}

bool GlobalSfM_TriP_Engine::EstimateDistancesAndWeights(const Eigen::VectorXd &z, std::vector<double> &distances,
                                                       std::vector<double> &weights)
{
    Log("[TriP] Estimating distances and weights.");
    active_edge_count = 0;
    largest_component_size = 0;
    largest_component_fraction = 0.0;
    const int T = static_cast<int>(triangles.size());
    if (T <= 0 || triangle_graph_edge_count <= 0 || n < 1 || m < 1 || z.size() != T)
        return false;
    distances.assign(m, 0.0);
    weights.assign(m, 0.0);
    const double c = options.trip_cauchy_c > 1e-3 ? options.trip_cauchy_c : 1e-3;
    const double gate = FloorPairThreshold(options.trip_max_log_ratio);

    const std::int64_t largest = component_triangle_count.empty()
                                     ? 0
                                     : *std::max_element(component_triangle_count.begin(), component_triangle_count.end());
    const std::int64_t floorSize =
        std::max(static_cast<std::int64_t>(std::ceil(static_cast<double>(largest) *
                                                     std::max(options.trip_min_component_fraction, 0.0))),
                 static_cast<std::int64_t>(std::max(options.trip_min_component_triangles, 1)));
    if (component_count > 1) {
        std::ostringstream line;
        line << "[TriP] Triangle graph has " << component_count << " components; solving all with >=" << floorSize
             << " triangles (largest " << largest << "/" << T << ").";
        Log(line.str());
    }

    const std::vector<double> x(z.data(), z.data() + T);
    std::vector<int> all(T);
    std::iota(all.begin(), all.end(), 0);
    const std::vector<mvg::Pair> chunks = BuildActiveChunks(all);
    std::vector<double> sum(T, 0.0);
    std::vector<int> count(T, 0);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, chunks.size(), 1),
        [&](const tbb::blocked_range<std::size_t> &r) {
            for (std::size_t k = r.begin(); k < r.end(); ++k)
                AccumulateTriangleDisagreement(static_cast<int>(chunks[k].first), static_cast<int>(chunks[k].second),
                                               x, gate, sum, count);
        },
        tbb::auto_partitioner());
    std::vector<double> mean(T, std::numeric_limits<double>::infinity());
    std::vector<unsigned char> selected(T, 0);
    for (int t = 0; t < T; ++t) {
        selected[t] = component_triangle_count[triangle_component[t]] >= floorSize;
        if (selected[t] && count[t] > 0)
            mean[t] = sum[t] / count[t];
    }
    const std::vector<int> ranked = RankTriangles(mean);

    const int required = std::max(1, options.trip_edge_min_triangles);
    const double q = std::min(std::max(options.trip_coverage_fraction, 0.0), 1.0);
    std::vector<int> support(m, 0);
    std::vector<unsigned char> covered(m, 0), inPrefix(T, 0);
    CameraForest forest(n);
    int largestSet = 1, taken = 0;
    for (int t : ranked) {
        if (!std::isfinite(mean[t]))
            continue;
        inPrefix[t] = 1;
        ++taken;
        const RetainedTriangle &tri = triangles[t];
        const int sides[3][3] = {{tri.e_ij, tri.i, tri.j}, {tri.e_jk, tri.j, tri.k}, {tri.e_ki, tri.k, tri.i}};
        for (const auto &side : sides) {
            if (!PoolHasTriangle(t, side[0]))
                continue;
            if (++support[side[0]] >= required && !covered[side[0]]) {
                covered[side[0]] = 1;
                largestSet = std::max(largestSet, forest.unite(side[1], side[2]));
            }
        }
        if (q > 0.0 && static_cast<double>(n) * q <= static_cast<double>(largestSet)) {
            std::ostringstream line;
            line << "[TriP] Coverage " << q << " reached; selected prefix of " << taken << "/" << T << " triangles.";
            Log(line.str());
            break;
        }
    }

    std::vector<std::vector<double>> proposals(m);
    for (int t : ranked) {
        if (!inPrefix[t])
            break;
        const double scale = std::exp(x[t]);
        if (!std::isfinite(x[t]) || !std::isfinite(scale) || !(scale > 0.0))
            continue;
        const RetainedTriangle &tri = triangles[t];
        const std::pair<int, double> sides[3] = {{tri.e_ij, tri.sine_k}, {tri.e_jk, tri.sine_i}, {tri.e_ki, tri.sine_j}};
        for (const auto &side : sides)
            if (PoolHasTriangle(t, side.first))
                proposals[side.first].push_back(scale * side.second);
    }

    int chosenRoot = -1, chosenSize = 0;
    for (int e = 0; e < m; ++e) {
        if (!covered[e])
            continue;
        const int root = forest.find(edge_endpoints(e, 0));
        if (forest.size[root] > chosenSize) {
            chosenSize = forest.size[root];
            chosenRoot = root;
        }
    }
    largest_component_size = chosenSize;
    largest_component_fraction = static_cast<double>(chosenSize) / std::max(n, 1);
    if (chosenRoot < 0 || chosenSize < 2)
        return false;
    for (int e = 0; e < m; ++e)
        if (covered[e] && (forest.find(edge_endpoints(e, 0)) != chosenRoot || forest.find(edge_endpoints(e, 1)) != chosenRoot))
            covered[e] = 0;
    if (verbose)
        for (int v = 0; v < n; ++v)
            if (forest.find(v) != chosenRoot)
                ReportDroppedCamera(v, covered);

    tbb::parallel_for(
        tbb::blocked_range<int>(0, m, 1),
        [&](const tbb::blocked_range<int> &r) {
            for (int e = r.begin(); e < r.end(); ++e) {
                distances[e] = 1.0;
                weights[e] = 0.0;
                if (!covered[e])
                    continue;
                std::vector<double> kept;
                for (double v : proposals[e])
                    if (std::isfinite(v) && v > 0.0)
                        kept.push_back(v);
                if (kept.empty())
                    continue;
                const double d = SelectionMedian(kept);
                if (!std::isfinite(d) || d <= 0.0)
                    continue;
                std::vector<double> deviations;
                for (double v : kept)
                    deviations.push_back(std::abs(v / std::max(d, 1e-12) - 1.0));
                const double spread = SelectionMedian(deviations);
                const double k = static_cast<double>(kept.size());
                const double w = (k / (k + 1.0)) / ((spread / c) * (spread / c) + 1.0);
                if (!std::isfinite(w) || w <= 0.0)
                    continue;
                distances[e] = d;
                weights[e] = w;
            }
        },
        tbb::auto_partitioner());

    CameraForest weighted(n);
    for (int e = 0; e < m; ++e)
        if (weights[e] > 1e-12)
            weighted.unite(edge_endpoints(e, 0), edge_endpoints(e, 1));
    std::map<int, int> cameras;
    for (int v = 0; v < n; ++v)
        ++cameras[weighted.find(v)];
    int bestRoot = -1, bestCount = 0;
    for (const auto &[root, cameraCount] : cameras)
        if (cameraCount > bestCount) {
            bestCount = cameraCount;
            bestRoot = root;
        }
    if (bestCount > 1) {
        for (int e = 0; e < m; ++e)
            if (weights[e] > 1e-12 && (weighted.find(edge_endpoints(e, 0)) != bestRoot ||
                                       weighted.find(edge_endpoints(e, 1)) != bestRoot)) {
                weights[e] = 0.0;
                distances[e] = 1.0;
            }
        largest_component_size = bestCount;
        largest_component_fraction = static_cast<double>(bestCount) / n;
    }
    active_edge_count = static_cast<int>(std::count_if(weights.begin(), weights.end(), [](double w) { return w > 1e-12; }));
    if (active_edge_count == 0)
        return false;
    std::ostringstream line;
    line << "[TriP] Active edges=" << active_edge_count << ", Largest Component=" << largest_component_size << "/" << n;
    Log(line.str());
    return true;
}

} // namespace align
