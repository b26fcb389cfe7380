#include "align/cyclesync/GlobalSfM_CycleSync_Engine.h"

#include "align/cyclesync/CycleSyncQpWorkspace.h"
#include "align/cyclesync/DirectionGraphTopology.h"
#include "align/cyclesync/SteKernels.h"
#include "camera/mvg/system/C_Progress.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>

namespace align {

GlobalSfM_CycleSync_Engine::GlobalSfM_CycleSync_Engine(const DirectionMap &directions,
                                                       const GlobalSfM_CycleSync_Options &options_,
                                                       bool verbose_, mvg::system::C_Progress *progress_)
    : options(options_), verbose(verbose_), progress(progress_)
{
    for (const std::string &problem : options.Check())
        if (verbose)
            std::cerr << "[Cycle-Sync] option " << problem << "\n";
    BuildViewGraph(directions);
}

GlobalSfM_CycleSync_Engine::~GlobalSfM_CycleSync_Engine() = default;

bool GlobalSfM_CycleSync_Engine::canceled() const
{
    return progress != nullptr && progress->isCanceled();
}

void GlobalSfM_CycleSync_Engine::BuildViewGraph(const DirectionMap &directions)
{
    std::set<mvg::IndexT> ids;
    for (const auto &entry : directions)
    {
        ids.insert(entry.first.first);
        ids.insert(entry.first.second);
    }
    pose_to_index.clear();
    index_to_pose.clear();
    int next = 0;
    for (mvg::IndexT id : ids)
    {
        pose_to_index.emplace(id, next);
        index_to_pose.emplace(next, id);
        ++next;
    }
    num_poses = next;
    num_edges = static_cast<int>(directions.size());
    edge_directions.resize(3, num_edges);
    edge_endpoints.resize(num_edges, 2);
    std::vector<std::vector<std::pair<int, int>>> incidence(num_poses);
    int e = 0;
    for (const auto &entry : directions)
    {
        int a = pose_to_index.at(entry.first.first);
        int b = pose_to_index.at(entry.first.second);
        Eigen::Vector3d v = entry.second;
        if (v.squaredNorm() > 0.0)
            v /= v.norm();
        if (b < a)
        {
            std::swap(a, b);
            v = -v;
        }
        edge_endpoints(e, 0) = a;
        edge_endpoints(e, 1) = b;
        edge_directions.col(e) = v;
        incidence[a].emplace_back(b, e);
        incidence[b].emplace_back(a, e);
        ++e;
    }
    pose_incidence.assign(num_poses, {});
    pose_neighbors.assign(num_poses, {});
    for (int p = 0; p < num_poses; ++p)
    {
        auto &list = incidence[p];
        std::sort(list.begin(), list.end());
        auto &out = pose_incidence[p];
        for (std::size_t i = 0; i < list.size(); ++i)
            if (i + 1 == list.size() || list[i + 1].first != list[i].first)
                out.push_back(list[i]); // the last of a run of equal neighbours wins
        for (const auto &entry : out)
            pose_neighbors[p].push_back(entry.first);
    }
    locations.clear();
}

int GlobalSfM_CycleSync_Engine::EdgeIndex(int a, int b) const
{
    const int lo = std::min(a, b), hi = std::max(a, b);
    if (lo < 0 || hi >= num_poses)
        return -1;
    const auto &list = pose_incidence[lo];
    const auto it = std::lower_bound(list.begin(), list.end(), hi,
                                     [](const std::pair<int, int> &entry, int v) { return entry.first < v; });
    return it != list.end() && it->first == hi ? it->second : -1;
}

Eigen::Vector3d GlobalSfM_CycleSync_Engine::OrientedEdgeDirection(int a, int b, const Eigen::Matrix3Xd &D) const
{
    const int e = EdgeIndex(a, b);
    if (e < 0)
        return Eigen::Vector3d::Zero();
    return a < b ? Eigen::Vector3d(D.col(e)) : Eigen::Vector3d(-D.col(e));
}

namespace {

double baseCosLimit(double sinmin)
{
    return std::sqrt(std::max(0.0, 1.0 - sinmin * sinmin));
}

} // namespace

bool GlobalSfM_CycleSync_Engine::IsTriangleWellConditioned(int i, int j, int k, const Eigen::Matrix3Xd &D) const
{
    const double limit = adaptive_cos_threshold > 0.0 ? adaptive_cos_threshold : baseCosLimit(options.sinmin);
    const Eigen::Vector3d u = NormalizeOrCopy(OrientedEdgeDirection(k, i, D));
    const Eigen::Vector3d v = NormalizeOrCopy(OrientedEdgeDirection(j, k, D));
    return limit >= std::abs(u.dot(v));
}

void GlobalSfM_CycleSync_Engine::SampleTriangles()
{
    if (verbose)
        std::cout << "[Cycle-Sync] Sampling triangles.\n";
    const int m = num_edges;
    edge_has_triangle.assign(m, 0);
    edge_triangle_refs.assign(m, {});
    adaptive_cos_threshold = -1.0;

    std::vector<double> cost(m);
    for (int e = 0; e < m; ++e)
        cost[e] = static_cast<double>(std::min(pose_neighbors[edge_endpoints(e, 0)].size(),
                                               pose_neighbors[edge_endpoints(e, 1)].size()) +
                                      1);
    const std::vector<mvg::Pair> chunks = BuildBalancedChunks(cost);
    const auto commonNeighbours = [this](int e) {
        const auto &na = pose_neighbors[edge_endpoints(e, 0)];
        const auto &nb = pose_neighbors[edge_endpoints(e, 1)];
        std::vector<int> common;
        std::set_intersection(na.begin(), na.end(), nb.begin(), nb.end(), std::back_inserter(common));
        return common;
    };
    const auto select = [this](int e, const std::vector<int> &common) {
        const int a = edge_endpoints(e, 0), b = edge_endpoints(e, 1);
        std::vector<int> chosen;
        for (int k : common)
            if (IsTriangleWellConditioned(a, b, k, edge_directions))
                chosen.push_back(k);
        if (chosen.empty())
            chosen = common;
        edge_has_triangle[e] = 1;
        auto &refs = edge_triangle_refs[e];
        refs.clear();
        refs.reserve(chosen.size());
        for (int k : chosen)
            refs.push_back({k, EdgeIndex(a, k), EdgeIndex(b, k)});
    };
    const auto forEachEdge = [&](const auto &body) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chunks.size(), 1),
                          [&](const tbb::blocked_range<std::size_t> &range) {
                              for (std::size_t c = range.begin(); c != range.end(); ++c)
                                  for (mvg::IndexT e = chunks[c].first; e < chunks[c].second; ++e)
                                      body(static_cast<int>(e));
                          });
    };

    if (!options.sinmin_adaptive)
    {
        forEachEdge([&](int e) {
            const std::vector<int> common = commonNeighbours(e);
            if (!common.empty())
                select(e, common);
        });
        return;
    }

    std::vector<std::vector<int>> kept(m);
    tbb::enumerable_thread_specific<std::vector<double>> observed;
    forEachEdge([&](int e) {
        kept[e] = commonNeighbours(e);
        const int a = edge_endpoints(e, 0), b = edge_endpoints(e, 1);
        auto &values = observed.local();
        for (int k : kept[e])
        {
            const Eigen::Vector3d u = NormalizeOrCopy(OrientedEdgeDirection(k, a, edge_directions));
            const Eigen::Vector3d v = NormalizeOrCopy(OrientedEdgeDirection(b, k, edge_directions));
            values.push_back(std::abs(u.dot(v)));
        }
    });
    std::vector<double> all;
    for (const auto &values : observed)
        for (double v : values)
            if (!std::isnan(v))
                all.push_back(v);
    if (!all.empty())
    {
        std::sort(all.begin(), all.end());
        const std::size_t count = all.size();
        const auto at = std::min(count - 1, static_cast<std::size_t>(std::max(
                                                                     0.0, static_cast<double>(count) *
                                                                              options.sinmin_adaptive_quantile)));
        adaptive_cos_threshold =
            std::max(std::min(options.sinmin_adaptive_cos_max, all[at]), baseCosLimit(options.sinmin));
    }
    forEachEdge([&](int e) {
        if (!kept[e].empty())
            select(e, kept[e]);
    });
}

bool GlobalSfM_CycleSync_Engine::Run()
{
    if (num_edges == 0)
    {
        if (verbose)
            std::cerr << "[Cycle-Sync] No edge to solve.\n";
        return false;
    }
    PrepareCycleInconsistency();
    if (verbose)
        std::cout << "[Cycle-Sync] Starting weighted least squares.\n";
    return SolveWeightedLeastSquares();
}

void GlobalSfM_CycleSync_Engine::writeLocations(const Eigen::VectorXd &t)
{
    for (int p = 0; p < num_poses; ++p)
        locations[index_to_pose.at(p)] = t.segment<3>(3 * p);
}

} // namespace align
