#include "align/global/TranslationAveragingSolver.h"

#include "align/cyclesync/GlobalSfM_CycleSync_Solver.h"
#include "align/translation/GlobalTranslations.h"
#include "camera/mvg/sfm/SfM_Filters.h"
#include "camera/mvg/system/C_Progress.h"

#include <iostream>
#include <set>
#include <stdexcept>

namespace align {

bool TranslationAveragingSolver::run(std::int32_t method, mvg::sfm::SfM_Data &scene,
                                     const mvg::sfm::Features_Provider *features,
                                     const mvg::sfm::Matches_Provider *matches,
                                     const std::map<mvg::IndexT, Eigen::Matrix3d> &global_rotations,
                                     mvg::matching::PairWiseMatches &triplet_wise_matches)
{
    if (method == static_cast<std::int32_t>(TranslationAveragingMethod::CycleSync)) {
        GlobalSfM_CycleSync_Solver solver(verbose, std::string(logging_file));
        solver.progress = progress;
        return solver.solve(scene, features, matches, global_rotations, triplet_wise_matches, options,
                            rotation_residuals);
    }

    computeRelativeTranslations(scene, features, matches, global_rotations, triplet_wise_matches);
    if (progress && progress->isCanceled())
        return false;
    const bool placed = averageRelativeEstimates(method, scene, global_rotations);
    // Whatever the outcome, only matches between valid views are left to triangulate.
    mvg::sfm::KeepOnlyReferencedElement(mvg::sfm::Get_Valid_Views(scene), triplet_wise_matches);
    return placed;
}

void TranslationAveragingSolver::computeRelativeTranslations(
    const mvg::sfm::SfM_Data &scene, const mvg::sfm::Features_Provider *features,
    const mvg::sfm::Matches_Provider *matches, const std::map<mvg::IndexT, Eigen::Matrix3d> &global_rotations,
    mvg::matching::PairWiseMatches &triplet_wise_matches)
{
    if (!features || !matches)
        throw std::invalid_argument("Relative translations need a features and a matches provider");
    computeTripletRelativeTranslations(scene, *features, *matches, global_rotations, triplet_wise_matches, progress,
                                       relative_estimates);
}

bool TranslationAveragingSolver::averageRelativeEstimates(
    std::int32_t method, mvg::sfm::SfM_Data &scene, const std::map<mvg::IndexT, Eigen::Matrix3d> &global_rotations) const
{
    std::set<mvg::IndexT> poses;
    for (const auto &group : relative_estimates)
        for (const RelativeMotion &m : group) {
            poses.insert(m.poses.first);
            poses.insert(m.poses.second);
        }
    if (poses.size() < 3)
        return false;

    std::map<mvg::IndexT, Eigen::Vector3d> centres;
    bool solved = false;
    switch (static_cast<TranslationAveragingMethod>(method)) {
    case TranslationAveragingMethod::L1:
        solved = averageTranslationsL1(relative_estimates, global_rotations, centres);
        break;
    case TranslationAveragingMethod::L2Chordal:
        solved = averageTranslationsChordal(relative_estimates, global_rotations, false, centres);
        break;
    case TranslationAveragingMethod::SoftL1:
        solved = averageTranslationsChordal(relative_estimates, global_rotations, true, centres);
        break;
    default:
        std::cerr << "Unknown translation averaging method" << std::endl;
        return false;
    }
    if (!solved) {
        std::cerr << "Compute global translations: failed" << std::endl;
        return false;
    }
    for (const auto &[pose, centre] : centres)
        scene.poses[pose] = mvg::geometry::Pose3(global_rotations.at(pose), centre);
    return true;
}

} // namespace align
