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

} // namespace mvg::sfm
