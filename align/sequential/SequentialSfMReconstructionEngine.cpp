#include "align/sequential/SequentialSfMReconstructionEngine.h"

#include "camera/mvg/cameras/PinholeIntrinsic.h"
#include "camera/mvg/multiview/Triangulation.h"
#include "camera/mvg/sfm/SfM_Robust_Model_Estimation.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace mvg::sfm {

namespace {

// Landmarks the adjusted initial pair must keep.
constexpr std::size_t kMinInitialLandmarks = 30;
// Candidate pairs tried before the engine gives up.
constexpr std::size_t kMaxInitialPairTries = 20;

// The relative pose of two views and the triangulated tracks that agree with it.
struct TwoViewResult
{
    bool ok = false;
    geometry::Pose3 second; // the first view is at the origin
    std::vector<IndexT> trackIds;
    std::vector<Eigen::Vector3d> points;
    double medianAngleDeg = 0.0;
};

} // namespace

SequentialSfMReconstructionEngine::SequentialSfMReconstructionEngine(const SfM_Data &scene,
                                                                     const std::string &outputDirectory,
                                                                     const std::string &loggingFile)
    : SequentialSfMBase(scene, outputDirectory, loggingFile, "SequentialSfMReconstructionEngine")
{
}

namespace {

// Keeps the tracks a pair shares that triangulate under its relative pose in front of both views
// within the pixel threshold.
TwoViewResult evaluatePair(const SfM_Data &scene, const Pair &pair, const geometry::Pose3 &pose,
                           const std::vector<IndexT> &tracks,
                           const std::vector<Observation> &first, const std::vector<Observation> &second,
                           double pixelThreshold)
{
    TwoViewResult result;
    const View &viewA = *scene.views.at(pair.first);
    const View &viewB = *scene.views.at(pair.second);
    const cameras::IntrinsicBase &camA = *scene.intrinsics.at(viewA.id_intrinsic);
    const cameras::IntrinsicBase &camB = *scene.intrinsics.at(viewB.id_intrinsic);
    const Eigen::Index n = Eigen::Index(tracks.size());
    Eigen::Matrix<double, 2, Eigen::Dynamic> x1(2, n), x2(2, n);
    for (Eigen::Index i = 0; i < n; ++i)
    {
        x1.col(i) = camA.get_ud_pixel(first[std::size_t(i)].x);
        x2.col(i) = camB.get_ud_pixel(second[std::size_t(i)].x);
    }
    const geometry::Pose3 origin;
    std::vector<double> angles;
    for (Eigen::Index k = 0; k < n; ++k)
    {
        const Eigen::Vector3d b1 = camA(x1.col(k));
        const Eigen::Vector3d b2 = camB(x2.col(k));
        Eigen::Vector3d X;
        if (!multiview::Triangulate2View(origin.rotation(), origin.translation(), pose.rotation(), pose.translation(),
                                         b1, b2, X))
            continue;
        if (!(X.z() > 0.0) || !(pose(X).z() > 0.0))
            continue;
        if (camA.residual(origin, X, first[k].x).norm() > pixelThreshold ||
            camB.residual(pose, X, second[k].x).norm() > pixelThreshold)
            continue;
        const Eigen::Vector3d rayA = X.normalized();
        const Eigen::Vector3d rayB = (X - pose.center()).normalized();
        angles.push_back(std::acos(std::clamp(rayA.dot(rayB), -1.0, 1.0)) * 180.0 / M_PI);
        result.trackIds.push_back(tracks[k]);
        result.points.push_back(X);
    }
    if (angles.empty())
        return result;
    std::nth_element(angles.begin(), angles.begin() + std::ptrdiff_t(angles.size() / 2), angles.end());
    result.medianAngleDeg = angles[angles.size() / 2];
    result.second = pose;
    result.ok = true;
    return result;
}

} // namespace

std::vector<Pair> SequentialSfMReconstructionEngine::rankInitialPairs(system::C_Progress *progress) const
{
    std::vector<Pair> candidates;
    for (const Pair &pair : matching::getPairs(verified_matches_))
    {
        const Pair ordered(std::min(pair.first, pair.second), std::max(pair.first, pair.second));
        if (ordered.first == ordered.second || !sfm_data_.views.count(ordered.first) ||
            !sfm_data_.views.count(ordered.second))
            continue;
        const View &a = *sfm_data_.views.at(ordered.first);
        const View &b = *sfm_data_.views.at(ordered.second);
        const auto camA = sfm_data_.intrinsics.find(a.id_intrinsic);
        const auto camB = sfm_data_.intrinsics.find(b.id_intrinsic);
        if (camA == sfm_data_.intrinsics.end() || camB == sfm_data_.intrinsics.end() ||
            !cameras::isPinhole(camA->second->getType()) || !cameras::isPinhole(camB->second->getType()) ||
            a.id_pose == UndefinedIndexT || b.id_pose == UndefinedIndexT || a.id_pose == b.id_pose)
            continue;
        if (commonTracks(ordered.first, ordered.second).size() >= iMinInitialPairTracks_)
            candidates.push_back(ordered);
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    progress->restart(candidates.size());
    std::vector<TwoViewResult> results(candidates.size());
#pragma omp parallel for schedule(dynamic)
    for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(candidates.size()); ++i)
    {
        if (progress->isCanceled())
            continue;
        const Pair &pair = candidates[std::size_t(i)];
        const std::vector<IndexT> tracks = commonTracks(pair.first, pair.second);
        std::vector<Observation> first, second;
        for (const IndexT track : tracks)
        {
            first.push_back(observationOf(pair.first, view_tracks_.at(pair.first).at(track)));
            second.push_back(observationOf(pair.second, view_tracks_.at(pair.second).at(track)));
        }
        geometry::Pose3 pose;
        if (pairPose(pair.first, pair.second, pose))
            results[std::size_t(i)] =
                evaluatePair(sfm_data_, pair, pose, tracks, first, second, dPixelResidualThreshold_);
        ++*progress;
    }

    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (results[i].ok && results[i].trackIds.size() >= kMinInitialLandmarks)
            order.push_back(i);
    // Pairs wide enough to triangulate well come first, then the better supported ones.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const bool wideA = results[a].medianAngleDeg >= dInitialPairAngleDeg_;
        const bool wideB = results[b].medianAngleDeg >= dInitialPairAngleDeg_;
        if (wideA != wideB)
            return wideA;
        if (results[a].trackIds.size() != results[b].trackIds.size())
            return results[a].trackIds.size() > results[b].trackIds.size();
        return candidates[a] < candidates[b];
    });
    std::vector<Pair> ranked;
    for (const std::size_t i : order)
        ranked.push_back(candidates[i]);
    return ranked;
}

bool SequentialSfMReconstructionEngine::makeInitialPair3D(const Pair &pair, system::C_Progress *progress)
{
    if (!sfm_data_.views.count(pair.first) || !sfm_data_.views.count(pair.second))
        return false;
    const std::vector<IndexT> tracks = commonTracks(pair.first, pair.second);
    std::vector<Observation> first, second;
    for (const IndexT track : tracks)
    {
        first.push_back(observationOf(pair.first, view_tracks_.at(pair.first).at(track)));
        second.push_back(observationOf(pair.second, view_tracks_.at(pair.second).at(track)));
    }
    const View &a = *sfm_data_.views.at(pair.first);
    const View &b = *sfm_data_.views.at(pair.second);
    if (!sfm_data_.intrinsics.count(a.id_intrinsic) || !sfm_data_.intrinsics.count(b.id_intrinsic) ||
        a.id_pose == UndefinedIndexT || b.id_pose == UndefinedIndexT || a.id_pose == b.id_pose)
        return false;
    geometry::Pose3 pose;
    if (!pairPose(pair.first, pair.second, pose))
        return false;
    const TwoViewResult result = evaluatePair(sfm_data_, pair, pose, tracks, first, second, dPixelResidualThreshold_);
    if (!result.ok)
        return false;

    sfm_data_.poses[a.id_pose] = geometry::Pose3();
    sfm_data_.poses[b.id_pose] = result.second;
    for (std::size_t k = 0; k < result.trackIds.size(); ++k)
    {
        Landmark &landmark = sfm_data_.structure[result.trackIds[k]];
        landmark.X = result.points[k];
        landmark.obs[pair.first] = observationOf(pair.first, view_tracks_.at(pair.first).at(result.trackIds[k]));
        landmark.obs[pair.second] = observationOf(pair.second, view_tracks_.at(pair.second).at(result.trackIds[k]));
    }
    // Two views cannot tell the focal length from the depth: the cameras stay as they are.
    const bool adjusted = adjust(cameras::IntrinsicParameterType::NONE, progress);
    const bool kept = adjusted && isPosed(pair.first) && isPosed(pair.second) &&
                      sfm_data_.structure.size() >= kMinInitialLandmarks;
    std::cout << "Initial pair (" << pair.first << ", " << pair.second << "): " << result.trackIds.size()
              << " tracks, median angle " << result.medianAngleDeg << " deg, " << sfm_data_.structure.size()
              << " landmarks after adjustment" << (kept ? "" : " - rejected") << std::endl;
    if (!kept)
    {
        sfm_data_.poses.clear();
        sfm_data_.structure.clear();
    }
    return kept;
}

bool SequentialSfMReconstructionEngine::Process(system::C_Progress *progress)
{
    prepare(progress);
    sfm_data_.poses.clear();
    sfm_data_.structure.clear();

    std::vector<Pair> pairs;
    if (initial_pair_)
    {
        progress->restart(1);
        pairs.push_back(*initial_pair_);
        ++*progress;
    }
    else
        pairs = rankInitialPairs(progress);
    if (progress->isCanceled())
        return false;

    progress->restart(1);
    bool initialised = false;
    for (std::size_t i = 0; i < pairs.size() && i < kMaxInitialPairTries && !initialised; ++i)
    {
        initialised = makeInitialPair3D(pairs[i], progress);
        if (progress->isCanceled())
            return false;
    }
    if (!initialised)
    {
        std::cerr << "SequentialSfM: cannot find a valid initial pair" << std::endl;
        return false;
    }
    ++*progress;

    const std::uint64_t remaining = sfm_data_.views.size() - 2;
    progress->restart(remaining);
    return resectionLoop(progress, remaining);
}

} // namespace mvg::sfm
