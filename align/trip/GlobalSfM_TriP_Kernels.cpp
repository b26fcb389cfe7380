#include "align/trip/GlobalSfM_TriP_Engine.h"

#include "align/cyclesync/DirectionGraphTopology.h"

#include <Eigen/Geometry>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace align {
namespace {

struct TriangleShape
{
    double s12 = 0.0, s31 = 0.0, s23 = 0.0; // sines at d, a and c
    double norm = 0.0;
    double closure = 0.0;
    double shape = 0.0;
};

// u1 = a->d, u2 = d->c, u3 = c->a.
TriangleShape MeasureTriangle(const Eigen::Vector3d &u1, const Eigen::Vector3d &u2, const Eigen::Vector3d &u3)
{
    TriangleShape s;
    s.s12 = u1.cross(u2).norm();
    s.s31 = u3.cross(u1).norm();
    s.s23 = u2.cross(u3).norm();
    s.norm = std::sqrt(s.s12 * s.s12 + s.s31 * s.s31 + s.s23 * s.s23);
    s.closure = (s.s23 * u1 + s.s31 * u2 + s.s12 * u3).norm() / s.norm;
    s.shape = std::min({s.s12, s.s31, s.s23});
    return s;
}

template <typename Body> void ParallelOverIndices(std::size_t count, const Body &body)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1), body, tbb::auto_partitioner());
}

// Calls fn(triangle) for every triangle of the active list, in parallel over its balanced chunks.
template <typename Fn>
void ParallelOverActive(const std::vector<mvg::Pair> &ranges, const std::vector<int> &activeList, const Fn &fn)
{
    ParallelOverIndices(ranges.size(), [&](const tbb::blocked_range<std::size_t> &r) {
        for (std::size_t c = r.begin(); c < r.end(); ++c)
            for (auto p = ranges[c].first; p < ranges[c].second; ++p)
                fn(activeList[p]);
    });
}

} // namespace

double GlobalSfM_TriP_Engine::TriangleSqrtWeight(const RetainedTriangle &t)
{
    const double q = std::isnan(t.weight) ? 1.0 : std::min(std::max(t.weight, 0.0), 1.0);
    return std::sqrt(q);
}

RetainedTriangle GlobalSfM_TriP_Engine::FindBestClosingTriangle(int a, int e, double shapeFloor,
                                                                double closureCeiling) const
{
    RetainedTriangle out;
    out.closure = std::numeric_limits<double>::infinity();
    if (a < 0 || a >= n)
        return out;
    const auto &adjacency = camera_incidence[a];
    for (const auto &p : adjacency) {
        for (const auto &q : adjacency) {
            if (p.first == q.first)
                continue;
            const int d = std::min(p.first, q.first), c = std::max(p.first, q.first);
            const int e01 = FindEdgeId(a, d), e12 = FindEdgeId(d, c), e20 = FindEdgeId(c, a);
            if (e01 < 0 || e12 < 0 || e20 < 0)
                continue;
            if (e >= 0 && e01 != e && e12 != e && e20 != e)
                continue;
            const TriangleShape s = MeasureTriangle(EdgeDirection(a, d), EdgeDirection(d, c), EdgeDirection(c, a));
            if (!std::isfinite(s.shape) || s.shape < shapeFloor)
                continue;
            if (!std::isfinite(s.norm) || !(s.norm > 1e-12))
                continue;
            if (!std::isfinite(s.closure) || s.closure > closureCeiling)
                continue;
            if (s.closure < out.closure) {
                out.i = a;
                out.j = d;
                out.k = c;
                out.e_ij = e01;
                out.e_jk = e12;
                out.e_ki = e20;
                out.sine_k = s.s23;
                out.sine_i = s.s31;
                out.sine_j = s.s12;
                out.closure = s.closure;
            }
        }
    }
    if (out.i < 0)
        out.closure = std::numeric_limits<double>::infinity();
    return out;
}

void GlobalSfM_TriP_Engine::EnumerateTrianglesInRange(int first, int end,
                                                      std::vector<std::vector<RawTriangleRecord>> &buckets) const
{
    for (int i = first; i < end; ++i) {
        const auto &adjI = camera_incidence[i];
        for (const auto &[j, eij] : adjI) {
            if (j <= i)
                continue;
            for (const auto &[k, ejk] : camera_incidence[j]) {
                if (k <= j)
                    continue;
                auto it = std::lower_bound(adjI.begin(), adjI.end(), k,
                                           [](const std::pair<int, int> &entry, int key) { return entry.first < key; });
                if (it == adjI.end() || it->first != k)
                    continue;
                const TriangleShape s = MeasureTriangle(edge_directions.col(eij), edge_directions.col(ejk),
                                                        -edge_directions.col(it->second));
                RawTriangleRecord record;
                record.i = i;
                record.j = j;
                record.k = k;
                record.min_sine = s.shape;
                record.closure = s.closure;
                record.valid = std::isfinite(s.shape) && std::isfinite(s.norm) && s.norm > 1e-12 &&
                               std::isfinite(s.closure);
                buckets[i].push_back(record);
            }
        }
    }
}

void GlobalSfM_TriP_Engine::EnumerateRawTriangles(std::vector<RawTriangleRecord> &out) const
{
    out.clear();
    if (n <= 0)
        return;
    std::vector<double> costs(n, 0.0);
    for (int v = 0; v < n; ++v)
        for (int u : camera_neighbors[v])
            costs[v] += static_cast<double>(camera_neighbors[u].size());
    const std::vector<mvg::Pair> chunks = BuildBalancedChunks(costs);
    std::vector<std::vector<RawTriangleRecord>> buckets(n);
    ParallelOverIndices(chunks.size(), [&](const tbb::blocked_range<std::size_t> &r) {
        for (std::size_t c = r.begin(); c < r.end(); ++c)
            EnumerateTrianglesInRange(static_cast<int>(chunks[c].first), static_cast<int>(chunks[c].second), buckets);
    });
    std::size_t total = 0;
    for (const auto &bucket : buckets)
        total += bucket.size();
    out.reserve(total);
    for (auto &bucket : buckets) {
        out.insert(out.end(), bucket.begin(), bucket.end());
        std::vector<RawTriangleRecord>().swap(bucket);
    }
}

bool GlobalSfM_TriP_Engine::TrianglePrecedes(int x, int y) const
{
    const RetainedTriangle &a = triangles[x], &b = triangles[y];
    if (a.weight != b.weight)
        return a.weight > b.weight;
    if (a.closure != b.closure)
        return a.closure < b.closure;
    return x < y;
}

double GlobalSfM_TriP_Engine::FloorPairThreshold(double tau)
{
    return (std::isnan(tau) || !(tau > 0.0) || tau < 0.1) ? 0.1 : tau;
}

bool GlobalSfM_TriP_Engine::PoolPairAdmissible(const PoolEntry &p, const PoolEntry &q, double tau)
{
    if (!(p.sqrt_weight > 0.0) || !(q.sqrt_weight > 0.0))
        return false;
    const double gap = std::abs(p.log_sine - q.log_sine);
    if (!std::isfinite(gap) || gap > tau)
        return false;
    const double product = p.sqrt_weight * q.sqrt_weight;
    return std::isfinite(product) && product >= 1e-9;
}

void GlobalSfM_TriP_Engine::CountTriangleGraphEdges(int first, int end, double tau, std::int64_t &count,
                                                    double &maxProduct) const
{
    for (int e = first; e < end; ++e) {
        const std::int64_t begin = edge_pool_offsets[e], stop = edge_pool_offsets[e + 1];
        if (stop - begin <= 1)
            continue;
        double t1 = 0.0, t2 = 0.0;
        for (std::int64_t s = begin; s < stop; ++s) {
            const double w = edge_pool_entries[s].sqrt_weight;
            if (w > t1) {
                t2 = t1;
                t1 = w;
            } else if (w > t2) {
                t2 = w;
            }
        }
        maxProduct = std::max(maxProduct, t1 * t2);
        for (std::int64_t s = begin; s < stop; ++s)
            for (std::int64_t u = s + 1; u < stop; ++u)
                if (PoolPairAdmissible(edge_pool_entries[s], edge_pool_entries[u], tau))
                    ++count;
    }
}

template <typename Fn>
void GlobalSfM_TriP_Engine::ForEachCoupledEntry(int i, double tau, Fn &&fn) const
{
    const RetainedTriangle &t = triangles[i];
    const double a = TriangleSqrtWeight(t);
    const int edges[3] = {t.e_ij, t.e_jk, t.e_ki};
    const double lengths[3] = {t.sine_k, t.sine_i, t.sine_j};
    for (int s = 0; s < 3; ++s) {
        if (!std::isfinite(lengths[s]) || !(lengths[s] > 1e-12))
            continue;
        const double D = std::log(lengths[s]);
        for (std::int64_t p = edge_pool_offsets[edges[s]]; p < edge_pool_offsets[edges[s] + 1]; ++p) {
            const PoolEntry &q = edge_pool_entries[p];
            if (q.triangle == i || !(q.sqrt_weight > 0.0))
                continue;
            const double gap = std::abs(D - q.log_sine);
            const double product = a * q.sqrt_weight;
            if (!std::isfinite(gap) || gap > tau || !std::isfinite(product) || product < 1e-9)
                continue;
            fn(q, D, product);
        }
    }
}

void GlobalSfM_TriP_Engine::AccumulateTriangleDisagreement(int first, int end, const std::vector<double> &x,
                                                           double tau, std::vector<double> &sum,
                                                           std::vector<int> &count) const
{
    for (int i = first; i < end; ++i) {
        ForEachCoupledEntry(i, tau, [&](const PoolEntry &q, double D, double) {
            const double J = (q.log_sine + x[q.triangle]) - (D + x[i]);
            if (std::isfinite(J)) {
                sum[i] += std::abs(J);
                count[i] += 1;
            }
        });
    }
}

bool GlobalSfM_TriP_Engine::PoolHasTriangle(int t, int e) const
{
    if (e < 0 || e >= m)
        return false;
    auto begin = edge_pool_entries.begin() + edge_pool_offsets[e];
    auto end = edge_pool_entries.begin() + edge_pool_offsets[e + 1];
    auto it = std::lower_bound(begin, end, t, [](const PoolEntry &entry, int key) { return entry.triangle < key; });
    return it != end && it->triangle == t;
}

std::vector<int> GlobalSfM_TriP_Engine::RankTriangles(const std::vector<double> &mean) const
{
    std::vector<int> order(triangles.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        if (mean[x] < mean[y])
            return true;
        if (mean[x] == mean[y])
            return triangles[x].closure < triangles[y].closure;
        return false;
    });
    return order;
}

std::vector<mvg::Pair> GlobalSfM_TriP_Engine::BuildActiveChunks(const std::vector<int> &activeList) const
{
    std::vector<double> costs(activeList.size(), 0.0);
    for (std::size_t p = 0; p < activeList.size(); ++p) {
        const RetainedTriangle &t = triangles[activeList[p]];
        for (int e : {t.e_ij, t.e_jk, t.e_ki})
            costs[p] += static_cast<double>(edge_pool_offsets[e + 1] - edge_pool_offsets[e]);
    }
    return BuildBalancedChunks(costs);
}

void GlobalSfM_TriP_Engine::SweepLogScales(const std::vector<mvg::Pair> &ranges, const std::vector<int> &activeList,
                                           const std::vector<double> &x, double tau, double invW, double invC2,
                                           double alpha, std::vector<double> &y) const
{
    ParallelOverActive(ranges, activeList, [&](int i) {
        double num = 0.0, den = 0.0;
        ForEachCoupledEntry(i, tau, [&](const PoolEntry &q, double D, double product) {
            const double w0 = product * invW;
            const double predicted = q.log_sine + x[q.triangle];
            const double r = predicted - (D + x[i]);
            const double w = w0 / (1.0 + r * r * invC2);
            den += w;
            num += w * (predicted - D);
        });
        const double target = den > 1e-300 ? num / den : x[i];
        y[i] = (1.0 - alpha) * x[i] + alpha * target;
    });
}

void GlobalSfM_TriP_Engine::ApplyLogScaleSystem(const std::vector<mvg::Pair> &ranges, const std::vector<int> &activeList,
                                                const std::vector<double> &at, const std::vector<double> &x, double tau,
                                                double invW, double invC2, std::vector<double> &y) const
{
    ParallelOverActive(ranges, activeList, [&](int i) {
        double sum = 0.0;
        ForEachCoupledEntry(i, tau, [&](const PoolEntry &q, double D, double product) {
            const double r = (q.log_sine + at[q.triangle]) - (D + at[i]);
            sum += product * invW / (1.0 + r * r * invC2) * (x[i] - x[q.triangle]);
        });
        y[i] = sum;
    });
}

void GlobalSfM_TriP_Engine::LogScaleSystemDiagonal(const std::vector<mvg::Pair> &ranges,
                                                   const std::vector<int> &activeList, const std::vector<double> &at,
                                                   double tau, double invW, double invC2,
                                                   std::vector<double> &diagonal, std::vector<double> &rhs) const
{
    ParallelOverActive(ranges, activeList, [&](int i) {
        double den = 0.0, num = 0.0;
        ForEachCoupledEntry(i, tau, [&](const PoolEntry &q, double D, double product) {
            const double r = (q.log_sine + at[q.triangle]) - (D + at[i]);
            const double w = product * invW / (1.0 + r * r * invC2);
            den += w;
            num += w * (q.log_sine - D);
        });
        diagonal[i] = den;
        rhs[i] = num;
    });
}

double GlobalSfM_TriP_Engine::SyncObjective(const std::vector<double> &x, const std::vector<unsigned char> &active,
                                            double tau, double c) const
{
    if (m < 1)
        return 0.0;
    const double c2 = c * c;
    const double invW = 1.0 / max_pair_weight;
    std::vector<double> cost(m, 0.0);
    ParallelOverIndices(static_cast<std::size_t>(m), [&](const tbb::blocked_range<std::size_t> &r) {
        for (std::size_t e = r.begin(); e < r.end(); ++e) {
            const std::int64_t begin = edge_pool_offsets[e], stop = edge_pool_offsets[e + 1];
            if (stop - begin <= 1 || !active[edge_pool_entries[begin].triangle])
                continue;
            double total = 0.0;
            for (std::int64_t p = begin; p < stop && std::isfinite(total); ++p) {
                const PoolEntry &a = edge_pool_entries[p];
                for (std::int64_t q = p + 1; q < stop; ++q) {
                    const PoolEntry &b = edge_pool_entries[q];
                    const double gap = std::abs(a.log_sine - b.log_sine);
                    const double product = a.sqrt_weight * b.sqrt_weight;
                    if (!std::isfinite(gap) || gap > tau || !std::isfinite(product) || product < 1e-9)
                        continue;
                    const double E = (a.log_sine + x[a.triangle]) - (b.log_sine + x[b.triangle]);
                    if (!std::isfinite(E)) {
                        total = std::numeric_limits<double>::infinity();
                        break;
                    }
                    total += 0.5 * (product * invW) * c2 * std::log1p(E * E / c2);
                }
            }
            cost[e] = total;
        }
    });
    double F = 0.0;
    for (double value : cost)
        F += value;
    return F;
}

void GlobalSfM_TriP_Engine::CenterLogScalesPerComponent(const std::vector<int> &activeList,
                                                        std::vector<double> &x) const
{
    std::vector<double> sums(component_count, 0.0);
    std::vector<int> counts(component_count, 0);
    for (int t : activeList) {
        if (std::isfinite(x[t])) {
            sums[triangle_component[t]] += x[t];
            counts[triangle_component[t]] += 1;
        }
    }
    for (int t : activeList) {
        const int component = triangle_component[t];
        if (counts[component] >= 1)
            x[t] -= sums[component] / counts[component];
    }
}

std::int64_t CountPairsWithinWindow(const SpreadGroups &groups, double w)
{
    const std::size_t groupCount = groups.offsets.empty() ? 0 : groups.offsets.size() - 1;
    tbb::enumerable_thread_specific<std::int64_t> counters(0);
    ParallelOverIndices(groupCount, [&](const tbb::blocked_range<std::size_t> &r) {
        std::int64_t &counter = counters.local();
        for (std::size_t g = r.begin(); g < r.end(); ++g) {
            const double *val = groups.values.data() + groups.offsets[g];
            const std::int64_t d = groups.offsets[g + 1] - groups.offsets[g];
            std::int64_t e = 1;
            for (std::int64_t p = 0; p < d; ++p) {
                e = std::max(e, p + 1);
                while (e < d && w >= val[e] - val[p])
                    ++e;
                counter += e - p - 1;
            }
        }
    });
    return counters.combine(std::plus<std::int64_t>());
}

double ComputeAcceptanceMetric(const std::vector<EdgeResidualRecord> &records,
                               const std::map<mvg::Pair, double> *referenceWeights, double c)
{
    const double c2 = c > 0.001 ? c * c : 1e-6;
    double F = 0.0;
    for (const EdgeResidualRecord &r : records) {
        if (!std::isfinite(r.residual) || !std::isfinite(r.weight))
            continue;
        double w = r.weight;
        if (referenceWeights) {
            auto it = referenceWeights->find({std::min(r.pose_i, r.pose_j), std::max(r.pose_i, r.pose_j)});
            if (it == referenceWeights->end())
                continue;
            w = it->second;
        }
        if (!(w > 0.0))
            continue;
        F += (w / 2.0) * c2 * std::log1p(r.residual * r.residual / c2);
    }
    return F;
}

} // namespace align
