#include "align/global/GlobalSfMEngineInternal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mvg::sfm {

ceres::CallbackReturnType BA_Iteration_Callback::operator()(const ceres::IterationSummary &)
{
    if (mProgress->isCanceled())
        return ceres::SOLVER_ABORT;
    ++*mProgress;
    return ceres::SOLVER_CONTINUE;
}

bool IsPoseMoving(const geometry::Pose3 &pose)
{
    const geometry::Motion &motion = pose.motion();
    const Eigen::Vector3d axis = motion.rotation.axis();
    const double axisOff = (axis - Eigen::Vector3d::UnitX()).squaredNorm();
    const bool identityAxis = axisOff <= 1e-24 * std::min(1.0, axis.squaredNorm());
    const bool still = identityAxis && motion.rotation.angle() == 0.0 && (motion.center.array() == 0.0).all();
    return !still;
}

namespace {

void checkFeatureIndices(const matching::PairWiseMatches &matches, const Features_Provider &features)
{
    for (const auto &[pair, list] : matches)
        for (const matching::IndMatch &match : list)
        {
            (void)features.getFeature(pair.first, match.i_);
            (void)features.getFeature(pair.second, match.j_);
        }
}

// The undistorted camera-plane point of a feature, as (x, y, 1).
Eigen::Vector3d cameraPlanePoint(const cameras::IntrinsicBase &camera, const features::SIOPointFeature &feature)
{
    return camera.remove_disto(camera.ima2cam(feature.coords().cast<double>())).homogeneous();
}

// The distance of point from the line, both in homogeneous camera-plane coordinates.
double lineDistance(const Eigen::Vector3d &line, const Eigen::Vector3d &point)
{
    const double norm = line.head<2>().norm();
    return norm > 0.0 ? std::abs(line.dot(point)) / norm : std::numeric_limits<double>::infinity();
}

// Pixels per unit of the camera plane.
double pixelScale(const cameras::IntrinsicBase &camera)
{
    return (camera.cam2ima(Eigen::Vector2d(1.0, 0.0)) - camera.cam2ima(Eigen::Vector2d::Zero())).norm();
}

} // namespace

matching::PairWiseMatches EpipolarConsistentMatches(const SfM_Data &scene, const Features_Provider &features,
                                                    const matching::PairWiseMatches &matches, double floorPixels,
                                                    double ceilingPixels)
{
    checkFeatureIndices(matches, features);
    matching::PairWiseMatches kept;
    for (const auto &[pair, list] : matches)
    {
        const View &viewA = *scene.views.at(pair.first);
        const View &viewB = *scene.views.at(pair.second);
        const auto poseA = scene.poses.find(viewA.id_pose);
        const auto poseB = scene.poses.find(viewB.id_pose);
        const auto cameraA = scene.intrinsics.find(viewA.id_intrinsic);
        const auto cameraB = scene.intrinsics.find(viewB.id_intrinsic);
        if (poseA == scene.poses.end() || poseB == scene.poses.end() || cameraA == scene.intrinsics.end() ||
            cameraB == scene.intrinsics.end() || list.empty())
            continue;
        const Eigen::Matrix3d R = poseB->second.rotation() * poseA->second.rotation().transpose();
        const Eigen::Vector3d t = poseB->second.rotation() * (poseA->second.center() - poseB->second.center());
        if (!(t.norm() > 0.0))
            continue;
        Eigen::Matrix3d tx;
        tx << 0.0, -t.z(), t.y(), t.z(), 0.0, -t.x(), -t.y(), t.x(), 0.0;
        const Eigen::Matrix3d E = tx * R;
        const double scaleA = pixelScale(*cameraA->second);
        const double scaleB = pixelScale(*cameraB->second);

        std::vector<double> distances(list.size());
        for (std::size_t k = 0; k < list.size(); ++k)
        {
            const Eigen::Vector3d a = cameraPlanePoint(*cameraA->second, features.getFeature(pair.first, list[k].i_));
            const Eigen::Vector3d b = cameraPlanePoint(*cameraB->second, features.getFeature(pair.second, list[k].j_));
            distances[k] = std::max(lineDistance(E.transpose() * b, a) * scaleA, lineDistance(E * a, b) * scaleB);
        }
        std::vector<double> sorted = distances;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
        const double threshold = std::clamp(3.0 * sorted[sorted.size() / 2], floorPixels, ceilingPixels);
        matching::IndMatches agreeing;
        for (std::size_t k = 0; k < list.size(); ++k)
            if (distances[k] <= threshold)
                agreeing.push_back(list[k]);
        if (!agreeing.empty())
            kept.emplace(pair, std::move(agreeing));
    }
    return kept;
}

tracks::STLMAPTracks TracksToStructure(const matching::PairWiseMatches &matches, const Features_Provider &features,
                                       Landmarks &structure)
{
    // Every feature index of the matches must exist, also in tracks that are dropped below.
    checkFeatureIndices(matches, features);
    tracks::TracksBuilder builder;
    builder.Build(matches);
    builder.Filter(3, true);
    tracks::STLMAPTracks tracks;
    builder.ExportToSTL(tracks);

    structure.clear();
    for (const auto &[trackId, track] : tracks)
    {
        Landmark &landmark = structure[trackId];
        for (const auto &[viewId, featureId] : track)
        {
            const features::SIOPointFeature &feature = features.getFeature(viewId, featureId);
            landmark.obs[viewId] = Observation(feature.coords().cast<double>(), featureId, feature.scale());
        }
    }
    return tracks;
}

rotation_averaging::RelativeRotations RelativeRotationsOf(const std::map<Pair, geometry::Pose3> &poses,
                                                          const std::map<Pair, double> &weights, bool useWeights)
{
    rotation_averaging::RelativeRotations relatives;
    for (const auto &[pair, pose] : poses)
    {
        const auto weight = weights.find(pair);
        const float w = useWeights && weight != weights.end() ? static_cast<float>(weight->second) : 1.0f;
        relatives.emplace_back(pair.first, pair.second, pose.rotation(), w);
    }
    return relatives;
}

std::vector<float> RotationResiduals(const rotation_averaging::RelativeRotations &relatives,
                                     const std::map<IndexT, Eigen::Matrix3d> &globalRotations,
                                     const Pair_Set &keptPairs, std::map<Pair, double> &residuals)
{
    std::vector<float> list;
    for (const rotation_averaging::RelativeRotation &relative : relatives)
    {
        const auto Ri = globalRotations.find(relative.i);
        const auto Rj = globalRotations.find(relative.j);
        if (Ri == globalRotations.end() || Rj == globalRotations.end())
            continue;
        const Eigen::Matrix3d E = Rj->second.transpose() * relative.Rij * Ri->second;
        const double residual =
            std::acos(std::clamp((E.trace() - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / 3.14159265358979323846;
        list.push_back(static_cast<float>(residual));
        const Pair key(std::min(relative.i, relative.j), std::max(relative.i, relative.j));
        if (keptPairs.empty() || keptPairs.count(key) || keptPairs.count({key.second, key.first}))
            residuals[key] = residual;
    }
    return list;
}

} // namespace mvg::sfm
