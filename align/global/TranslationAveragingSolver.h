#pragma once

#include "align/cyclesync/GlobalSfM_CycleSync_Options.h"
#include "align/translation/RelativeTranslations.h"
#include "camera/mvg/Types.h"
#include "camera/mvg/matching/IndMatch.h"
#include "camera/mvg/sfm/Features_Provider.h"
#include "camera/mvg/sfm/Matches_Provider.h"
#include "camera/mvg/sfm/SfM_Data.h"

#include <Eigen/Core>

#include <cstdint>
#include <map>
#include <string>

namespace mvg::system {
class C_Progress;
}

namespace align {

// The translation averaging methods: 1 to 3 average relative translations of pose triplets
// (L1 linear program, L2 chordal, soft-L1 chordal); 4 is the cycle-consistent solver.
enum class TranslationAveragingMethod : std::int32_t
{
    L1 = 1,
    L2Chordal = 2,
    SoftL1 = 3,
    CycleSync = 4,
};

// Places the cameras of a global reconstruction from its global rotations and the pair-wise
// matches, and leaves the matches to triangulate next in triplet-wise matches. The global engine
// fills the members, calls run once and discards the solver.
class TranslationAveragingSolver
{
public:
    RelativeMotionGroups relative_estimates; // filled and read by methods 1 to 3 and 4's fallback
    GlobalSfM_CycleSync_Options options;     // passed on unchanged
    bool verbose = false;
    std::string logging_file;
    const std::map<mvg::Pair, double> *rotation_residuals = nullptr; // may be null; not owned
    mvg::system::C_Progress *progress = nullptr;                     // may be null; not owned

    // True when the poses were placed. A failed estimation, a stop or an unknown method is
    // reported by the result, never by an exception. Methods other than 4 compute the relative
    // translations first, stop there when cancelled (matches unfiltered), then average them and
    // keep only the triplet-wise matches between valid views.
    bool run(std::int32_t method, mvg::sfm::SfM_Data &scene, const mvg::sfm::Features_Provider *features,
             const mvg::sfm::Matches_Provider *matches, const std::map<mvg::IndexT, Eigen::Matrix3d> &global_rotations,
             mvg::matching::PairWiseMatches &triplet_wise_matches);

    // Appends the relative motions of the triplets that cover the pose graph to
    // relative_estimates and their inlier tracks' matches to triplet_wise_matches.
    void computeRelativeTranslations(const mvg::sfm::SfM_Data &scene, const mvg::sfm::Features_Provider *features,
                                     const mvg::sfm::Matches_Provider *matches,
                                     const std::map<mvg::IndexT, Eigen::Matrix3d> &global_rotations,
                                     mvg::matching::PairWiseMatches &triplet_wise_matches);

private:
    // Method 4. When the centres it places lie on one line, averages the
    // triplets' relative translations instead (L1, which keeps their lengths)
    // and keeps that result if it places at least as many poses.
    bool runCycleSync(mvg::sfm::SfM_Data &scene, const mvg::sfm::Features_Provider *features,
                      const mvg::sfm::Matches_Provider *matches,
                      const std::map<mvg::IndexT, Eigen::Matrix3d> &global_rotations,
                      mvg::matching::PairWiseMatches &triplet_wise_matches);
    // Averages relative_estimates by the method and writes the placed poses into the scene.
    bool averageRelativeEstimates(std::int32_t method, mvg::sfm::SfM_Data &scene,
                                  const std::map<mvg::IndexT, Eigen::Matrix3d> &global_rotations) const;
};

} // namespace align
