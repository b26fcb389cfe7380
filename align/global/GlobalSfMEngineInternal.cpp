#include "align/global/GlobalSfMEngineInternal.h"

#include <algorithm>
#include <cmath>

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

tracks::STLMAPTracks TracksToStructure(const matching::PairWiseMatches &matches, const Features_Provider &features,
                                       Landmarks &structure)
{
    // Every feature index of the matches must exist, also in tracks that are dropped below.
    for (const auto &[pair, list] : matches)
        for (const matching::IndMatch &match : list)
        {
            (void)features.getFeature(pair.first, match.i_);
            (void)features.getFeature(pair.second, match.j_);
        }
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
