#pragma once

#include "align/global/Relative_Pose_Engine.h"
#include "align/global/RotationInformation.h"
#include "camera/mvg/sfm/Bundle_Adjustment.h"

#include <vector>

namespace mvg::sfm {

// Where one worker of the relative motion pass writes its results.
struct RelativePoseResults
{
    Relative_Pose_Engine::PosePairPoses poses;
    Relative_Pose_Engine::PosePairWeights weights;
    Relative_Pose_Engine::PosePairHessians hessians;
};

// The relative pose of one pose pair from the matches of its single view pair: robust essential
// matrix (AC-RANSAC seeded by the pose ids), triangulation of the inliers, parallax (sine
// 1e-4) and cheirality filters, weight n * max(median parallax, 0.01), a two-view bundle
// adjustment and, with computeHessians, the rotation information. With at most 12 landmarks, or
// fewer than half of the inliers kept, the robust pose is stored alone (message on standard
// error). Nothing is stored for several view pairs (message), a missing intrinsic or a failed
// estimation. Raises std::out_of_range for a missing view, matches or features, or a feature
// index beyond its view's features (naming the view and the index).
void ComputePairRelativePose(const Pair &posePair, const Pair_Set &viewPairs, const SfM_Data &scene,
                             const Matches_Provider &matches, const Features_Provider &features,
                             std::uint8_t triangulationMethod, bool computeHessians, RelativePoseResults &results);

// The confidence weight of a pair from the parallax angles (radians) of its landmarks:
// n * max(upper median, 0.01). The angles are sorted in place.
double RelativePoseWeight(std::vector<double> &angles);

// The rotation information of a pair: from the adjustment's information of pose J when the
// adjustment succeeded and the entry is at least 6x6 and conditions (producer 1), else by the
// numerical fallback around pose (producer 2, or 0 with the identity when it fails).
Relative_Pose_Engine::Relative_Pair_Hessian ChooseRotationInformation(bool adjusted,
                                                                       const PoseInformationMap &information,
                                                                       IndexT poseJ, const geometry::Pose3 &pose,
                                                                       const TwoViewObservations &observations);

} // namespace mvg::sfm
