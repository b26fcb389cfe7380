#pragma once

// Pieces of the global engine's stages, shared by its unit and its tests only (includes Ceres).

#include "align/averaging/RelativeRotation.h"
#include "camera/mvg/geometry/Pose3.h"
#include "camera/mvg/matching/IndMatch.h"
#include "camera/mvg/sfm/Features_Provider.h"
#include "camera/mvg/sfm/SfM_Data.h"
#include "camera/mvg/system/C_Progress.h"
#include "camera/mvg/tracks/Tracks.h"

#include <ceres/iteration_callback.h>

#include <map>
#include <vector>

namespace mvg::sfm {

// Advances the progress once per solver iteration; aborts the solve once a stop is requested.
class BA_Iteration_Callback : public ceres::IterationCallback
{
public:
    explicit BA_Iteration_Callback(system::C_Progress *progress) : mProgress(progress) {}

    ceres::CallbackReturnType operator()(const ceres::IterationSummary &summary) override;

private:
    system::C_Progress *mProgress;
};

// False exactly when the pose's motion is the identity: axis (1, 0, 0) within
// 1e-24 * min(1, |axis|^2) squared distance, angle exactly 0 and velocity exactly 0. NaN moves.
bool IsPoseMoving(const geometry::Pose3 &pose);

// The structure of the tracks of matches: tracks holding two features of one view or covering
// fewer than 3 views are dropped; landmark k (from 0) gets one observation per (view, feature)
// with the feature's coordinates, index and scale, and no position. Returns the tracks. A view
// of the matches without features raises std::out_of_range; so does any feature index of the
// matches beyond its view's features.
tracks::STLMAPTracks TracksToStructure(const matching::PairWiseMatches &matches, const Features_Provider &features,
                                       Landmarks &structure);

// The matches of the pairs whose views are both posed that agree with the poses: the larger of
// the two distances (pixels) of a match from its epipolar lines is at most
// clamp(3 * the pair's median distance, floorPixels, ceilingPixels). Every feature index of the
// matches is checked as TracksToStructure does.
matching::PairWiseMatches EpipolarConsistentMatches(const SfM_Data &scene, const Features_Provider &features,
                                                    const matching::PairWiseMatches &matches, double floorPixels,
                                                    double ceilingPixels);

// The relative rotations of the relative poses, in key order: weight 1, except with the ACD
// solver (useWeights) for a pair that has a weight, which then becomes the record's weight.
rotation_averaging::RelativeRotations RelativeRotationsOf(const std::map<Pair, geometry::Pose3> &poses,
                                                          const std::map<Pair, double> &weights, bool useWeights);

// The angle in degrees of R_j^T R_ij R_i for every relative rotation whose poses both have a
// global rotation, in list order. Each is also stored under (min, max) of its pose ids in
// residuals when keptPairs is empty or holds the pair in either order.
std::vector<float> RotationResiduals(const rotation_averaging::RelativeRotations &relatives,
                                     const std::map<IndexT, Eigen::Matrix3d> &globalRotations,
                                     const Pair_Set &keptPairs, std::map<Pair, double> &residuals);

} // namespace mvg::sfm
