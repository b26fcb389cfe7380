#include "align/translation/RelativeTranslations.h"

#include "align/translation/TripletTranslation.h"
#include "camera/mvg/system/C_Progress.h"
#include "camera/mvg/tracks/Tracks.h"

#include <lemon/list_graph.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <set>
#include <tuple>

namespace align {

namespace {

// A triplet is accepted with this many inlier tracks (and half of its tracks) at least.
constexpr std::size_t kMinTripletInliers = 20;

mvg::Pair ordered(mvg::IndexT a, mvg::IndexT b) { return {std::min(a, b), std::max(a, b)}; }

struct TripletEstimate
{
    bool done = false;
    bool solved = false;
    TripletTranslations translations;
    // Inlier tracks: (view id, feature index) per pose of the triplet.
    std::vector<std::array<std::pair<mvg::IndexT, mvg::IndexT>, 3>> tracks;
};

class TripletEstimator
{
public:
    TripletEstimator(const mvg::sfm::SfM_Data &scene, const mvg::sfm::Features_Provider &features,
                     const mvg::sfm::Matches_Provider &matches, const std::map<mvg::IndexT, Eigen::Matrix3d> &rotations,
                     const std::map<mvg::Pair, std::vector<mvg::Pair>> &graph)
        : mScene(scene), mFeatures(features), mMatches(matches), mRotations(rotations), mGraph(graph)
    {
    }

    void estimate(const PoseTriplet &triplet, TripletEstimate &out) const
    {
        const auto &p = triplet.poses;
        mvg::matching::PairWiseMatches local;
        for (const mvg::Pair &edge : {ordered(p[0], p[1]), ordered(p[1], p[2]), ordered(p[0], p[2])})
            for (const mvg::Pair &viewPair : mGraph.at(edge))
                local[viewPair] = mMatches.pairWise_matches_.at(viewPair);
        mvg::tracks::TracksBuilder builder;
        builder.Build(local);
        builder.Filter(3);
        mvg::tracks::STLMAPTracks tracks;
        builder.ExportToSTL(tracks);

        TripletObservations obs;
        std::vector<std::array<std::pair<mvg::IndexT, mvg::IndexT>, 3>> nodes;
        for (int s = 0; s < 3; ++s)
            obs.rotations[s] = mRotations.at(p[s]);
        for (const auto &entry : tracks) {
            const mvg::tracks::submapTrack &track = entry.second;
            if (track.size() != 3)
                continue;
            std::array<std::pair<mvg::IndexT, mvg::IndexT>, 3> slots;
            std::array<const mvg::cameras::IntrinsicBase *, 3> cameras{};
            std::array<bool, 3> seen{};
            bool usable = true;
            for (const auto &[viewId, feature] : track) {
                const mvg::sfm::View &view = *mScene.views.at(viewId);
                const int slot = int(std::find(p.begin(), p.end(), view.id_pose) - p.begin());
                const auto intrinsic = mScene.intrinsics.find(view.id_intrinsic);
                if (slot > 2 || seen[slot] || intrinsic == mScene.intrinsics.end() || !intrinsic->second) {
                    usable = false;
                    break;
                }
                seen[slot] = true;
                slots[slot] = {viewId, feature};
                cameras[slot] = intrinsic->second.get();
            }
            if (!usable)
                continue;
            std::array<Eigen::Vector2d, 3> pixels;
            std::array<Eigen::Vector3d, 3> bearings;
            for (int s = 0; s < 3; ++s) {
                const Eigen::Vector2d raw =
                    mFeatures.getFeature(slots[s].first, slots[s].second).coords().cast<double>();
                pixels[s] = cameras[s]->get_ud_pixel(raw);
                bearings[s] = (*cameras[s])(pixels[s]).normalized();
            }
            obs.cameras.push_back(cameras);
            obs.pixels.push_back(pixels);
            obs.bearings.push_back(bearings);
            nodes.push_back(slots);
        }
        std::vector<std::uint32_t> inliers;
        const std::uint32_t seed = p[0] * 73856093u ^ p[1] * 19349663u ^ p[2] * 83492791u;
        if (!obs.pixels.empty() && estimateTripletTranslations(obs, seed, kMinTripletInliers, out.translations, inliers)) {
            out.solved = true;
            for (std::uint32_t k : inliers)
                out.tracks.push_back(nodes[k]);
        }
        out.done = true;
    }

private:
    const mvg::sfm::SfM_Data &mScene;
    const mvg::sfm::Features_Provider &mFeatures;
    const mvg::sfm::Matches_Provider &mMatches;
    const std::map<mvg::IndexT, Eigen::Matrix3d> &mRotations;
    const std::map<mvg::Pair, std::vector<mvg::Pair>> &mGraph;
};

RelativeMotion motionBetween(mvg::IndexT i, mvg::IndexT j, const Eigen::Matrix3d &Ri, const Eigen::Vector3d &ti,
                             const Eigen::Matrix3d &Rj, const Eigen::Vector3d &tj)
{
    RelativeMotion m;
    m.poses = {i, j};
    m.rotation = Rj * Ri.transpose();
    m.translation = tj - m.rotation * ti;
    return m;
}

bool cancelled(const mvg::system::C_Progress *progress) { return progress && progress->isCanceled(); }

} // namespace

std::map<mvg::Pair, std::vector<mvg::Pair>> poseGraphOfMatches(const mvg::sfm::SfM_Data &scene,
                                                               const mvg::sfm::Matches_Provider &matches,
                                                               const std::map<mvg::IndexT, Eigen::Matrix3d> &rotations)
{
    std::map<mvg::Pair, std::vector<mvg::Pair>> graph;
    for (const auto &entry : matches.pairWise_matches_) {
        const mvg::sfm::View &a = *scene.views.at(entry.first.first);
        const mvg::sfm::View &b = *scene.views.at(entry.first.second);
        if (a.id_pose == mvg::UndefinedIndexT || b.id_pose == mvg::UndefinedIndexT || a.id_pose == b.id_pose
            || !rotations.count(a.id_pose) || !rotations.count(b.id_pose))
            continue;
        graph[ordered(a.id_pose, b.id_pose)].push_back(entry.first);
    }
    return graph;
}

std::vector<PoseTriplet> listPoseTriplets(const std::map<mvg::Pair, std::vector<mvg::Pair>> &poseGraph,
                                          const mvg::sfm::Matches_Provider &matches)
{
    lemon::ListGraph graph;
    std::map<mvg::IndexT, lemon::ListGraph::Node> nodeOf;
    lemon::ListGraph::NodeMap<mvg::IndexT> idOf(graph);
    for (const auto &entry : poseGraph)
        for (mvg::IndexT id : {entry.first.first, entry.first.second})
            if (!nodeOf.count(id)) {
                nodeOf[id] = graph.addNode();
                idOf[nodeOf[id]] = id;
            }
    for (const auto &entry : poseGraph)
        graph.addEdge(nodeOf.at(entry.first.first), nodeOf.at(entry.first.second));

    std::map<mvg::Pair, std::size_t> support;
    for (const auto &[edge, viewPairs] : poseGraph)
        for (const mvg::Pair &viewPair : viewPairs)
            support[edge] += matches.pairWise_matches_.at(viewPair).size();

    // A triangle (a < b < c) is found once, from its smallest node's two larger neighbours.
    std::vector<PoseTriplet> triplets;
    for (const auto &[id, node] : nodeOf) {
        std::vector<mvg::IndexT> larger;
        for (lemon::ListGraph::IncEdgeIt e(graph, node); e != lemon::INVALID; ++e) {
            const mvg::IndexT other = idOf[graph.oppositeNode(node, e)];
            if (other > id)
                larger.push_back(other);
        }
        std::sort(larger.begin(), larger.end());
        for (std::size_t x = 0; x < larger.size(); ++x)
            for (std::size_t y = x + 1; y < larger.size(); ++y)
                if (poseGraph.count({larger[x], larger[y]})) {
                    PoseTriplet t;
                    t.poses = {id, larger[x], larger[y]};
                    t.matches = support.at({id, larger[x]}) + support.at({id, larger[y]})
                                + support.at({larger[x], larger[y]});
                    triplets.push_back(t);
                }
    }
    return triplets;
}

void computeTripletRelativeTranslations(const mvg::sfm::SfM_Data &scene, const mvg::sfm::Features_Provider &features,
                                        const mvg::sfm::Matches_Provider &matches,
                                        const std::map<mvg::IndexT, Eigen::Matrix3d> &rotations,
                                        mvg::matching::PairWiseMatches &tripletWiseMatches,
                                        const mvg::system::C_Progress *progress, RelativeMotionGroups &groups)
{
    std::cout << "\n-------------------------------" << "\n"
              << " Relative translations computation: " << "\n"
              << "-------------------------------" << std::endl;
    const auto start = std::chrono::steady_clock::now();

    const auto graph = poseGraphOfMatches(scene, matches, rotations);
    const std::vector<PoseTriplet> triplets = listPoseTriplets(graph, matches);

    // Edges in ascending order, each with its triplets from the best supported down.
    std::vector<mvg::Pair> edges;
    std::map<mvg::Pair, std::size_t> edgeIndex;
    for (const auto &entry : graph) {
        edgeIndex[entry.first] = edges.size();
        edges.push_back(entry.first);
    }
    std::vector<std::vector<std::size_t>> tripletsOfEdge(edges.size());
    std::vector<std::array<std::size_t, 3>> edgesOfTriplet(triplets.size());
    for (std::size_t t = 0; t < triplets.size(); ++t) {
        const auto &p = triplets[t].poses;
        edgesOfTriplet[t] = {edgeIndex.at({p[0], p[1]}), edgeIndex.at({p[1], p[2]}), edgeIndex.at({p[0], p[2]})};
        for (std::size_t e : edgesOfTriplet[t])
            tripletsOfEdge[e].push_back(t);
    }
    for (auto &list : tripletsOfEdge)
        std::stable_sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) {
            return triplets[a].matches > triplets[b].matches;
        });

    std::vector<char> covered(edges.size(), 0);
    const auto allCovered = [&](std::size_t t) {
        return covered[edgesOfTriplet[t][0]] && covered[edgesOfTriplet[t][1]] && covered[edgesOfTriplet[t][2]];
    };
    const TripletEstimator estimator(scene, features, matches, rotations, graph);
    std::vector<TripletEstimate> estimates(triplets.size());

    // Estimates the wanted triplet together with the next candidates of the walk: those of this
    // edge after it, then the first candidate of each later uncovered edge.
    // One candidate per thread: which triplets are estimated ahead changes with the thread count,
    // the walk's choices do not (an estimate depends on its triplet only).
    const std::size_t kBatch = std::size_t(std::max(1, omp_get_max_threads()));
    const auto estimateAhead = [&](std::size_t edge, std::size_t position) {
        std::vector<std::size_t> batch;
        std::set<std::size_t> chosen;
        const auto take = [&](std::size_t t) {
            if (!estimates[t].done && !allCovered(t) && chosen.insert(t).second)
                batch.push_back(t);
        };
        for (std::size_t q = position; q < tripletsOfEdge[edge].size() && batch.size() < (kBatch + 1) / 2; ++q)
            take(tripletsOfEdge[edge][q]);
        for (std::size_t e = edge + 1; e < edges.size() && batch.size() < kBatch; ++e)
            if (!covered[e])
                for (std::size_t t : tripletsOfEdge[e])
                    if (!estimates[t].done && !allCovered(t)) {
                        take(t);
                        break;
                    }
#pragma omp parallel for schedule(dynamic)
        for (std::ptrdiff_t b = 0; b < std::ptrdiff_t(batch.size()); ++b) {
            if (cancelled(progress))
                continue;
            estimator.estimate(triplets[batch[std::size_t(b)]], estimates[batch[std::size_t(b)]]);
        }
    };

    std::set<std::tuple<mvg::IndexT, mvg::IndexT, mvg::IndexT, mvg::IndexT>> added;
    std::size_t solvedTriplets = 0;
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (cancelled(progress))
            continue;
        if (covered[e])
            continue;
        const auto &candidates = tripletsOfEdge[e];
        for (std::size_t q = 0; q < candidates.size(); ++q) {
            const std::size_t t = candidates[q];
            if (allCovered(t))
                continue;
            if (!estimates[t].done)
                estimateAhead(e, q);
            if (!estimates[t].done)
                break; // cancelled while estimating
            if (!estimates[t].solved)
                continue;
            ++solvedTriplets;
            for (std::size_t edge : edgesOfTriplet[t])
                covered[edge] = 1;
            const auto &p = triplets[t].poses;
            const auto &T = estimates[t].translations.translations;
            std::array<Eigen::Matrix3d, 3> R{rotations.at(p[0]), rotations.at(p[1]), rotations.at(p[2])};
            RelativeMotionGroup group{motionBetween(p[0], p[1], R[0], T[0], R[1], T[1]),
                                      motionBetween(p[1], p[2], R[1], T[1], R[2], T[2]),
                                      motionBetween(p[0], p[2], R[0], T[0], R[2], T[2])};
            // One unit of length per triplet: the mean length of its relative translations.
            const double scale =
                (group[0].translation.norm() + group[1].translation.norm() + group[2].translation.norm()) / 3.0;
            if (scale > 0.0)
                for (RelativeMotion &m : group)
                    m.translation /= scale;
            groups.push_back(group);
            for (auto track : estimates[t].tracks) {
                std::sort(track.begin(), track.end());
                for (int s = 0; s < 2; ++s) {
                    const auto &a = track[s];
                    const auto &b = track[s + 1];
                    if (added.emplace(a.first, b.first, a.second, b.second).second)
                        tripletWiseMatches[{a.first, b.first}].emplace_back(a.second, b.second);
                }
            }
            break;
        }
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "\n#Triplets: " << triplets.size() << "\n"
              << "#Estimated triplets: " << solvedTriplets << "\n"
              << "Timing: " << seconds << " seconds" << std::endl;
}

} // namespace align
