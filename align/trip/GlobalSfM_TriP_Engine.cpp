#include "align/trip/GlobalSfM_TriP_Engine.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>

namespace align {

GlobalSfM_TriP_Engine::GlobalSfM_TriP_Engine(const DirectionMap &directions, const PriorMap &priors,
                                             const GlobalSfM_TriP_Options &opts, bool verboseFlag)
    : options(opts), verbose(verboseFlag)
{
    ExtractViewGraph(directions, priors);
}

void GlobalSfM_TriP_Engine::ExtractViewGraph(const DirectionMap &directions, const PriorMap &priors)
{
    pose_to_camera.clear();
    camera_to_pose.clear();
    camera_neighbors.clear();
    camera_incidence.clear();
    camera_positions.clear();

    std::set<mvg::IndexT> ids;
    for (const auto &entry : directions) {
        ids.insert(entry.first.first);
        ids.insert(entry.first.second);
    }
    int index = 0;
    for (mvg::IndexT id : ids) {
        pose_to_camera[id] = index;
        camera_to_pose[index] = id;
        ++index;
    }
    n = index;

    const int provisional = static_cast<int>(directions.size());
    edge_directions.resize(3, provisional);
    edge_endpoints.resize(provisional, 2);
    edge_prior_weight.assign(provisional, 1.0);
    std::set<std::pair<int, int>> accepted;
    std::vector<std::vector<std::pair<int, int>>> adjacency(n);
    int e = 0;
    for (const auto &entry : directions) {
        const mvg::IndexT a = entry.first.first, b = entry.first.second;
        int ca = pose_to_camera.at(a), cb = pose_to_camera.at(b);
        const Eigen::Vector3d &v = entry.second;
        const double norm = v.norm();
        Eigen::Vector3d d = norm > 0.0 ? Eigen::Vector3d(v / norm) : v;
        if (cb < ca) {
            std::swap(ca, cb);
            d = -d;
        }
        if (!accepted.insert({ca, cb}).second) {
            if (verbose)
                std::cerr << "[TriP] Duplicate/reversed direction key (" << a << "," << b
                          << ") ignored in view-graph extraction.\n";
            continue;
        }
        edge_endpoints(e, 0) = ca;
        edge_endpoints(e, 1) = cb;
        edge_directions.col(e) = d;
        auto prior = priors.find({a, b});
        if (prior == priors.end())
            prior = priors.find({b, a});
        if (prior != priors.end()) {
            const double w = prior->second;
            edge_prior_weight[e] = (w >= 1.0 || std::isnan(w)) ? 1.0 : (w <= 0.0 ? 0.0 : w);
        }
        adjacency[ca].emplace_back(cb, e);
        adjacency[cb].emplace_back(ca, e);
        ++e;
    }
    m = e;
    edge_directions.conservativeResize(3, m);
    edge_endpoints.conservativeResize(m, 2);
    edge_prior_weight.resize(m, 1.0);

    camera_incidence.assign(n, {});
    camera_neighbors.assign(n, {});
    for (int c = 0; c < n; ++c) {
        auto &list = adjacency[c];
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        camera_incidence[c] = std::move(list);
        camera_neighbors[c].reserve(camera_incidence[c].size());
        for (const auto &pair : camera_incidence[c])
            camera_neighbors[c].push_back(pair.first);
    }
}

int GlobalSfM_TriP_Engine::FindEdgeId(int a, int b) const
{
    if (a == b)
        return -1;
    const int lo = std::min(a, b), hi = std::max(a, b);
    if (lo < 0 || hi >= n)
        return -1;
    const auto &list = camera_incidence[lo];
    auto it = std::lower_bound(list.begin(), list.end(), hi,
                               [](const std::pair<int, int> &entry, int key) { return entry.first < key; });
    return (it != list.end() && it->first == hi) ? it->second : -1;
}

Eigen::Vector3d GlobalSfM_TriP_Engine::EdgeDirection(int a, int b) const
{
    const int e = FindEdgeId(a, b);
    if (e < 0)
        return Eigen::Vector3d::Zero();
    return a < b ? Eigen::Vector3d(edge_directions.col(e)) : Eigen::Vector3d(-edge_directions.col(e));
}

} // namespace align
