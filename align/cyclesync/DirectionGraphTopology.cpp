#include "align/cyclesync/DirectionGraphTopology.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>

namespace align {

std::vector<mvg::Pair> BuildBalancedChunks(const std::vector<double> &costs, unsigned hardwareThreads)
{
    std::vector<mvg::Pair> chunks;
    const std::size_t n = costs.size();
    if (n == 0)
        return chunks;
    if (hardwareThreads == 0)
        hardwareThreads = std::max(1u, std::thread::hardware_concurrency());
    std::size_t k = std::min<std::size_t>(4u * hardwareThreads, n);
    if (k < 2)
        k = 1;
    const auto positive = [](double c) { return std::isnan(c) ? 0.0 : std::max(c, 0.0); };
    double sum = 0.0;
    for (double c : costs)
        sum += positive(c);

    if (sum > 0.0)
    {
        const double target = sum / static_cast<double>(k);
        double running = 0.0;
        std::size_t start = 0;
        for (std::size_t i = 0; i < n; ++i)
        {
            running += positive(costs[i]);
            if (running >= target)
            {
                running = 0.0;
                if (i + 1 < n)
                {
                    chunks.emplace_back(static_cast<mvg::IndexT>(start), static_cast<mvg::IndexT>(i + 1));
                    start = i + 1;
                }
                else
                    break;
            }
        }
        if (start < n)
            chunks.emplace_back(static_cast<mvg::IndexT>(start), static_cast<mvg::IndexT>(n));
        return chunks;
    }

    const double step = static_cast<double>(n) / static_cast<double>(k);
    for (std::size_t j = 0; j < k; ++j)
    {
        const auto begin = static_cast<std::size_t>(static_cast<double>(j) * step);
        const std::size_t end = j + 1 == k ? n : static_cast<std::size_t>(static_cast<double>(j + 1) * step);
        if (begin < end)
            chunks.emplace_back(static_cast<mvg::IndexT>(begin), static_cast<mvg::IndexT>(end));
    }
    return chunks;
}

DirectionGraphTopology BuildDirectionGraphTopology(const std::map<mvg::Pair, Eigen::Vector3d> &directions)
{
    DirectionGraphTopology topo;
    std::set<mvg::IndexT> poseSet;
    std::set<mvg::Pair> edgeSet;
    for (const auto &entry : directions)
    {
        const mvg::Pair &key = entry.first;
        poseSet.insert(key.first);
        poseSet.insert(key.second);
        edgeSet.insert(std::minmax(key.first, key.second));
    }
    topo.poses.assign(poseSet.begin(), poseSet.end());
    for (std::size_t p = 0; p < topo.poses.size(); ++p)
        topo.pose_index.emplace_hint(topo.pose_index.end(), topo.poses[p], static_cast<int>(p));
    topo.edges.assign(edgeSet.begin(), edgeSet.end());
    for (std::size_t e = 0; e < topo.edges.size(); ++e)
        topo.edge_index.emplace_hint(topo.edge_index.end(), topo.edges[e], static_cast<int>(e));

    topo.adjacency.resize(topo.poses.size());
    for (std::size_t e = 0; e < topo.edges.size(); ++e)
    {
        const int pa = topo.pose_index.at(topo.edges[e].first);
        const int pb = topo.pose_index.at(topo.edges[e].second);
        topo.adjacency[pa].emplace_back(pb, static_cast<int>(e));
        topo.adjacency[pb].emplace_back(pa, static_cast<int>(e));
    }
    for (auto &list : topo.adjacency)
        std::sort(list.begin(), list.end());

    if (!topo.poses.empty() && !topo.edges.empty())
    {
        const std::size_t n = topo.poses.size();
        std::vector<double> cost(n, 0.0);
        for (std::size_t i = 0; i < n; ++i)
            for (const auto &entry : topo.adjacency[i])
                cost[i] += static_cast<double>(topo.adjacency[entry.first].size());
        const std::vector<mvg::Pair> chunks = BuildBalancedChunks(cost);
        std::vector<std::vector<TopologyTriangle>> perPose(n);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chunks.size(), 1),
                          [&](const tbb::blocked_range<std::size_t> &range) {
                              for (std::size_t c = range.begin(); c != range.end(); ++c)
                                  for (std::size_t i = chunks[c].first; i < chunks[c].second; ++i)
                                  {
                                      const auto &adjI = topo.adjacency[i];
                                      for (const auto &[j, eij] : adjI)
                                      {
                                          if (j <= static_cast<int>(i))
                                              continue;
                                          for (const auto &[k, ejk] : topo.adjacency[j])
                                          {
                                              if (k <= j)
                                                  continue;
                                              const auto it = std::lower_bound(
                                                  adjI.begin(), adjI.end(), k,
                                                  [](const std::pair<int, int> &a, int v) { return a.first < v; });
                                              if (it != adjI.end() && it->first == k)
                                                  perPose[i].push_back(
                                                      {static_cast<int>(i), j, k, eij, ejk, it->second});
                                          }
                                      }
                                  }
                          });
        std::size_t total = 0;
        for (const auto &list : perPose)
            total += list.size();
        topo.triangles.reserve(total);
        for (const auto &list : perPose)
            topo.triangles.insert(topo.triangles.end(), list.begin(), list.end());
    }

    topo.edge_triangles.resize(topo.edges.size());
    for (auto &list : topo.edge_triangles)
        list.reserve(8);
    for (std::size_t t = 0; t < topo.triangles.size(); ++t)
    {
        const TopologyTriangle &tri = topo.triangles[t];
        topo.edge_triangles[tri.edge_ab].push_back(static_cast<int>(t));
        topo.edge_triangles[tri.edge_bc].push_back(static_cast<int>(t));
        topo.edge_triangles[tri.edge_ac].push_back(static_cast<int>(t));
    }
    return topo;
}

} // namespace align
