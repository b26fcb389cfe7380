#pragma once

#include "camera/mvg/Types.h"
#include "camera/mvg/matching/IndMatch.h"
#include "camera/mvg/sfm/Features_Provider.h"
#include "camera/mvg/sfm/Matches_Provider.h"
#include "camera/mvg/sfm/SfM_Data.h"

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace mvg::system {
class C_Progress;
}

namespace align {

// The relative motion of an ordered pose pair: x_j = rotation * x_i + translation in camera
// coordinates (rotation = R_j R_iᵀ).
struct RelativeMotion
{
    mvg::Pair poses;
    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
    Eigen::Vector3d translation = Eigen::Vector3d::Zero();
};

// The motions of one triplet of poses, sharing one unknown scale: (i, j), (j, k), (i, k).
using RelativeMotionGroup = std::vector<RelativeMotion>;
using RelativeMotionGroups = std::vector<RelativeMotionGroup>;

// A triplet of poses (ascending ids) of the pose graph with the number of matches on its edges.
struct PoseTriplet
{
    std::array<mvg::IndexT, 3> poses{};
    std::size_t matches = 0;
};

// The pose graph of the matches: pose pair (smaller id first) -> the matched view pairs whose
// views lie on its two poses, for the poses that have a global rotation. A matched view pair
// naming a view the scene lacks throws std::out_of_range ("map::at").
std::map<mvg::Pair, std::vector<mvg::Pair>> poseGraphOfMatches(
    const mvg::sfm::SfM_Data &scene, const mvg::sfm::Matches_Provider &matches,
    const std::map<mvg::IndexT, Eigen::Matrix3d> &rotations);

// Every triangle of the pose graph, in ascending order of its ids, scored by the matches on its
// three edges.
std::vector<PoseTriplet> listPoseTriplets(const std::map<mvg::Pair, std::vector<mvg::Pair>> &poseGraph,
                                          const mvg::sfm::Matches_Provider &matches);

// Covers the edges of the pose graph with triplets whose translations are estimated robustly
// under the given rotations. Each edge, in ascending order, that is not yet covered tries its
// triplets from the best supported down (skipping those with all three edges covered) until
// one is estimated; that triplet covers its edges, appends its group (i, j), (j, k), (i, k) to
// groups and adds the matches between consecutive views of each inlier track to
// tripletWiseMatches. Triplets are estimated in parallel ahead of the walk; the result does not
// depend on the thread count. With progress set and cancelled, the remaining edges are skipped.
// Prints a banner, the triplet counts and the timing on standard output.
void computeTripletRelativeTranslations(const mvg::sfm::SfM_Data &scene, const mvg::sfm::Features_Provider &features,
                                        const mvg::sfm::Matches_Provider &matches,
                                        const std::map<mvg::IndexT, Eigen::Matrix3d> &rotations,
                                        mvg::matching::PairWiseMatches &tripletWiseMatches,
                                        const mvg::system::C_Progress *progress, RelativeMotionGroups &groups);

} // namespace align
