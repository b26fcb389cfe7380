#include "align/global/TranslationAveragingSolver.h"

#include "align/cyclesync/GlobalSfM_CycleSync_Solver.h"
#include "camera/mvg/sfm/SfM_Filters.h"

#include <iostream>

namespace align {

bool TranslationAveragingSolver::run(std::int32_t method, mvg::sfm::SfM_Data &scene,
                                     const mvg::sfm::Features_Provider *features,
                                     const mvg::sfm::Matches_Provider *matches,
                                     const std::map<mvg::IndexT, Eigen::Matrix3d> &global_rotations,
                                     mvg::matching::PairWiseMatches &triplet_wise_matches) const
{
    if (method == static_cast<std::int32_t>(TranslationAveragingMethod::CycleSync)) {
        GlobalSfM_CycleSync_Solver solver(verbose, std::string(logging_file));
        solver.progress = progress;
        return solver.solve(scene, features, matches, global_rotations, triplet_wise_matches, options,
                            rotation_residuals);
    }

    // The triplet-based methods are not built: the stage fails and places no pose.
    if (method >= static_cast<std::int32_t>(TranslationAveragingMethod::L1)
        && method <= static_cast<std::int32_t>(TranslationAveragingMethod::SoftL1))
        std::cerr << "Translation averaging: method " << method << " is not available" << std::endl;
    else
        std::cerr << "Unknown translation averaging method" << std::endl;

    // Whatever the outcome, only matches between valid views are left to triangulate.
    mvg::sfm::KeepOnlyReferencedElement(mvg::sfm::Get_Valid_Views(scene), triplet_wise_matches);
    return false;
}

} // namespace align
