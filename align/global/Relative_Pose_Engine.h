#pragma once

#include "align/averaging/RelativeRotation.h"
#include "camera/mvg/Types.h"
#include "camera/mvg/geometry/Pose3.h"
#include "camera/mvg/multiview/Triangulation.h"
#include "camera/mvg/sfm/Features_Provider.h"
#include "camera/mvg/sfm/Matches_Provider.h"
#include "camera/mvg/sfm/SfM_Data.h"
#include "camera/mvg/system/C_Progress.h"

#include <Eigen/Core>

#include <cstdint>
#include <map>

namespace mvg::sfm {

// The relative motion of every matched pose pair: the second pose in the frame of the first, a
// confidence weight and, on request, the information matrix of the relative rotation. Pose
// pairs are (pose of view a, pose of view b) for a matched view pair (a, b), not sorted.
class Relative_Pose_Engine
{
public:
    // Rotation information of a pose pair (producer 1: two-view bundle adjustment, 2: numerical
    // fallback, 0: none, not to be used), the record the rotation solver reads.
    using Relative_Pair_Hessian = rotation_averaging::Relative_Pair_Hessian;

    using PosePairPoses = std::map<Pair, geometry::Pose3>;
    using PosePairWeights = std::map<Pair, double>;
    using PosePairHessians = std::map<Pair, Relative_Pair_Hessian>;

    // Computes every pose pair of the matched view pairs (Process on all of them).
    bool ProcessAllPairs(const SfM_Data &scene, const Matches_Provider *matches, const Features_Provider *features,
                         bool computeHessians, system::C_Progress *progress);
    // Recomputes the three maps for the requested pose pairs, in parallel over the pairs; true
    // when a relative pose was found. A view missing from the scene, a view pair missing from the
    // matches or a view without features raises std::out_of_range; so does a feature index of
    // the matches beyond its view's features. Once progress is cancelled, the remaining pairs
    // are skipped.
    bool Process(const Pair_Set &posePairs, const SfM_Data &scene, const Matches_Provider *matches,
                 const Features_Provider *features, bool computeHessians, system::C_Progress *progress);

    PosePairPoses &RelativePoses() { return pair_poses; }
    PosePairWeights &PairWeights() { return pair_weights; }
    PosePairHessians &PairHessians() { return pair_hessians; }

    PosePairPoses pair_poses;
    PosePairWeights pair_weights;
    PosePairHessians pair_hessians;
    // Two-view triangulation method code (3: inverse-depth-weighted midpoint; above 3 every
    // triangulation fails).
    std::uint8_t triangulation_method = static_cast<std::uint8_t>(multiview::ETriangulationMethod::DEFAULT);
};

} // namespace mvg::sfm
