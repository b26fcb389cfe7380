#include "align/averaging/ACDInternal.h"

#include "camera/mvg/graph/CleanGraph.h"
#include "camera/mvg/numeric/Histogram.h"
#include "camera/mvg/numeric/Statistics.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace mvg::sfm::acd {

namespace {

struct EdgeRecord
{
    IndexT i;
    IndexT j;
    double angle;
};

struct PoseRecord
{
    IndexT pose = 0;
    int count = 0;
    double sum = 0.0;
    double largest = 0.0;
    IndexT worstNeighbour = 0;
};

void notePose(std::map<IndexT, PoseRecord> &poses, IndexT pose, IndexT other, double angle)
{
    PoseRecord &r = poses[pose];
    r.pose = pose;
    ++r.count;
    r.sum += angle;
    if (angle > r.largest) {
        r.largest = angle;
        r.worstNeighbour = other;
    }
}

// Moves the n largest records by key to the front in descending order.
template <typename T, typename Key>
std::size_t takeLargest(std::vector<T> &records, std::size_t n, const Key &key)
{
    n = std::min(n, records.size());
    std::partial_sort(records.begin(), records.begin() + n, records.end(),
                      [&](const T &x, const T &y) { return key(x) > key(y); });
    return n;
}

} // namespace

void ReportFinalResiduals(const RelativeRotations &relatives, const std::map<IndexT, Matrix3d> &globalRotations)
{
    std::vector<float> angles;
    std::vector<EdgeRecord> edges;
    std::map<IndexT, PoseRecord> poses;
    for (const RelativeRotation &r : relatives) {
        const auto Ri = globalRotations.find(r.i);
        const auto Rj = globalRotations.find(r.j);
        if (Ri == globalRotations.end() || Rj == globalRotations.end())
            continue;
        const double angle = RotationAngle(Rj->second.transpose() * r.Rij * Ri->second) * 180.0 / M_PI;
        angles.push_back(float(angle));
        edges.push_back({r.i, r.j, angle});
        notePose(poses, r.i, r.j, angle);
        notePose(poses, r.j, r.i, angle);
    }
    if (angles.empty())
        return;

    const float largest = *std::max_element(angles.begin(), angles.end());
    std::cout << "\n[ACD] AFTER rotation averaging - relative/global degree rotations residual errors {0," << largest
              << "}:\n";
    Histogram<float> wide(0.0f, largest, 20);
    wide.Add(angles.begin(), angles.end());
    std::cout << wide.ToString("") << std::endl;
    std::cout << "\n[ACD] AFTER rotation averaging - relative/global degree rotations residual errors {0,5}:\n";
    Histogram<float> narrow(0.0f, 5.0f, 20);
    narrow.Add(angles.begin(), angles.end());
    std::cout << narrow.ToString("") << std::endl;
    std::cout << "\nStatistics about global rotation evaluation:" << std::endl;
    printMinMaxMeanMedian(std::cout, std::vector<double>(angles.begin(), angles.end()));

    std::cout << "\n[ACD] Worst rotation edges (global fitting error):" << std::endl;
    const std::size_t edgeLines = takeLargest(edges, 20, [](const EdgeRecord &r) { return r.angle; });
    for (std::size_t k = 0; k < edgeLines; ++k)
        std::cout << "     [" << (k + 1) << "] (" << edges[k].i << ", " << edges[k].j << ") error=" << edges[k].angle
                  << " deg" << std::endl;

    std::cout << "[ACD] Worst poses by incident rotation error:" << std::endl;
    std::vector<PoseRecord> poseList;
    for (const auto &entry : poses)
        poseList.push_back(entry.second);
    const std::size_t poseLines = takeLargest(poseList, 20, [](const PoseRecord &r) { return r.largest; });
    for (std::size_t k = 0; k < poseLines; ++k) {
        const PoseRecord &p = poseList[k];
        std::cout << "     [" << (k + 1) << "] pose=" << p.pose << " incident_edges=" << p.count
                  << " mean_error=" << (p.count > 0 ? p.sum / p.count : 0.0) << " max_error=" << p.largest
                  << " worst_neighbor=" << p.worstNeighbour << " deg" << std::endl;
    }
}

Pair_Set CollectRejectedEdges(const ACDContext &ctx, const RelativeRotations &relatives, const Rotations &R,
                              bool anisotropicWon)
{
    const WorkingGraph &g = ctx.graph;
    const ACDOptions &o = ctx.options;
    const double rhoMax = ResidualLimit(o);
    const double c = o.tau_min * o.tau_min;
    const double wMin = std::max(o.airls_min_weight, 0.0);
    Pair_Set rejected;
    for (int e = 0; e < g.E; ++e) {
        const auto [a, b] = g.ends[e];
        if (!IsFinite(R[a]) || !IsFinite(R[b]))
            continue;
        Vector3d w;
        const double theta = EdgeResidualAngle(g, R, e, &w);
        const Matrix3d S = EdgeInformation(ctx, R, e, anisotropicWon);
        const double q = w.dot(S * w);
        const double f = c / ((q + c) * (q + c));
        if (!std::isfinite(theta) || theta > rhoMax || (anisotropicWon && !IsFinite(S)) || !std::isfinite(q)
            || !std::isfinite(f) || f < wMin)
            rejected.insert(Pair(relatives[e].i, relatives[e].j));
    }
    return rejected;
}

bool FinalCleanup(RelativeRotations &relatives, std::map<IndexT, Matrix3d> &globalRotations, bool verbose)
{
    const std::set<IndexT> nodes = graph::CleanGraph_KeepLargestBiEdge_Nodes(PairsOf(relatives));
    if (nodes.empty()) {
        if (verbose)
            std::cerr << "[ACD] Graph became empty after cleanup!" << std::endl;
        relatives.clear();
        globalRotations.clear();
        return false;
    }
    const std::size_t oldPoses = globalRotations.size();
    const std::size_t oldEdges = relatives.size();
    KeepRelativesWithin(relatives, nodes);
    for (auto it = globalRotations.begin(); it != globalRotations.end();)
        it = nodes.count(it->first) ? std::next(it) : globalRotations.erase(it);
    const std::size_t droppedPoses = oldPoses - std::min(oldPoses, globalRotations.size());
    const std::size_t droppedEdges = oldEdges - relatives.size();
    if (verbose) {
        std::cout << "[ACD] Cameras after bi-edge cleanup: " << globalRotations.size() << "\n"
                  << "[ACD] Edges after bi-edge cleanup:   " << relatives.size() << "\n";
        if (droppedPoses != 0 || droppedEdges != 0)
            std::cout << "[ACD] Cleanup dropped " << droppedPoses << " poses and " << droppedEdges
                      << " edges (kept the largest component)." << std::endl;
        else
            std::cout << std::flush;
    }
    if (globalRotations.size() <= 1 || relatives.empty()) {
        if (verbose)
            std::cerr << "[ACD] Graph degenerate after cleanup (" << globalRotations.size() << " poses, "
                      << relatives.size() << " edges); failing honestly." << std::endl;
        relatives.clear();
        globalRotations.clear();
        return false;
    }
    return true;
}

} // namespace mvg::sfm::acd
