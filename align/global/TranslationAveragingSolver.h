#pragma once

#include "align/cyclesync/GlobalSfM_CycleSync_Options.h"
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

// The translation averaging methods; only CycleSync is built, the triplet-based ones fail their
// stage.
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
    GlobalSfM_CycleSync_Options options; // passed on unchanged
    bool verbose = false;
    std::string logging_file;
    const std::map<mvg::Pair, double> *rotation_residuals = nullptr; // may be null; not owned
    mvg::system::C_Progress *progress = nullptr;                     // may be null; not owned

    // True when the poses were placed. A failed estimation or a method that is not available is
    // reported by the result (with a line on the error stream), never by an exception.
    bool run(std::int32_t method, mvg::sfm::SfM_Data &scene, const mvg::sfm::Features_Provider *features,
             const mvg::sfm::Matches_Provider *matches, const std::map<mvg::IndexT, Eigen::Matrix3d> &global_rotations,
             mvg::matching::PairWiseMatches &triplet_wise_matches) const;
};

} // namespace align
