#include "align/global/TranslationAveragingSolver.h"

#include "align/cyclesync/GlobalSfM_CycleSync_Solver.h"
#include "align/translation/GlobalTranslations.h"
#include "camera/mvg/sfm/SfM_Filters.h"
#include "camera/mvg/system/C_Progress.h"

#include <Eigen/Eigenvalues>

#include <cmath>
#include <iostream>
#include <set>
#include <stdexcept>

namespace align {

namespace {

// Placed centres whose spread across their main line is below this share of
// the spread along it lie on one line.
constexpr double kLineSpread = 0.02;

// The spread of the centres across their main line over the spread along it
// (square roots of the scatter's eigenvalues): 0 on one line, 1 for no main
// direction; 1 for fewer than three centres.
double acrossLineSpread(const mvg::sfm::Poses &poses)
{
    if (poses.size() < 3)
        return 1.0;
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (const auto &[id, pose] : poses)
        mean += pose.center();
    mean /= static_cast<double>(poses.size());
    Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
    for (const auto &[id, pose] : poses)
        scatter += (pose.center() - mean) * (pose.center() - mean).transpose();
    const Eigen::Vector3d eigenvalues = Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(scatter).eigenvalues();
    if (!(eigenvalues(2) > 0.0))
        return 1.0;
    return std::sqrt(std::max(eigenvalues(1), 0.0) / eigenvalues(2));
}

mvg::Pair ordered(mvg::IndexT a, mvg::IndexT b) { return {std::min(a, b), std::max(a, b)}; }

// The matches between views whose poses a relative motion relates.
mvg::matching::PairWiseMatches matchesOfRelatedPoses(const mvg::sfm::SfM_Data &scene,
                                                     const mvg::sfm::Matches_Provider &matches,
                                                     const RelativeMotionGroups &groups)
{
    std::set<mvg::Pair> related;
    for (const RelativeMotionGroup &group : groups)
        for (const RelativeMotion &motion : group)
            related.insert(ordered(motion.poses.first, motion.poses.second));
    mvg::matching::PairWiseMatches kept;
    for (const auto &entry : matches.pairWise_matches_)
        if (related.count(ordered(scene.views.at(entry.first.first)->id_pose,
                                  scene.views.at(entry.first.second)->id_pose)))
            kept.insert(entry);
    return kept;
}

// What the translation stage changes in the scene: the poses and the views' pose ids.
struct PlacedPoses
{
    mvg::sfm::Poses poses;
    std::map<mvg::IndexT, mvg::IndexT> viewPoses;

    explicit PlacedPoses(const mvg::sfm::SfM_Data &scene) : poses(scene.poses)
    {
        for (const auto &[id, view] : scene.views)
            viewPoses[id] = view->id_pose;
    }
    void restore(mvg::sfm::SfM_Data &scene) const
    {
        scene.poses = poses;
        for (const auto &[id, pose] : viewPoses)
            scene.views.at(id)->id_pose = pose;
    }
};

} // namespace

bool TranslationAveragingSolver::run(std::int32_t method, mvg::sfm::SfM_Data &scene,
                                     const mvg::sfm::Features_Provider *features,
                                     const mvg::sfm::Matches_Provider *matches,
                                     const std::map<mvg::IndexT, Eigen::Matrix3d> &global_rotations,
                                     mvg::matching::PairWiseMatches &triplet_wise_matches)
{
    if (method == static_cast<std::int32_t>(TranslationAveragingMethod::CycleSync))
        return runCycleSync(scene, features, matches, global_rotations, triplet_wise_matches);

    computeRelativeTranslations(scene, features, matches, global_rotations, triplet_wise_matches);
    if (progress && progress->isCanceled())
        return false;
    const bool placed = averageRelativeEstimates(method, scene, global_rotations);
    // Whatever the outcome, only matches between valid views are left to triangulate.
    mvg::sfm::KeepOnlyReferencedElement(mvg::sfm::Get_Valid_Views(scene), triplet_wise_matches);
    return placed;
}

bool TranslationAveragingSolver::runCycleSync(mvg::sfm::SfM_Data &scene, const mvg::sfm::Features_Provider *features,
                                              const mvg::sfm::Matches_Provider *matches,
                                              const std::map<mvg::IndexT, Eigen::Matrix3d> &global_rotations,
                                              mvg::matching::PairWiseMatches &triplet_wise_matches)
{
    const PlacedPoses before(scene);
    GlobalSfM_CycleSync_Solver solver(verbose, std::string(logging_file));
    solver.progress = progress;
    if (!solver.solve(scene, features, matches, global_rotations, triplet_wise_matches, options, rotation_residuals))
        return false;
    const double spread = acrossLineSpread(scene.poses);
    if (spread >= kLineSpread || (progress && progress->isCanceled()))
        return true;

    // Directions alone fix the line of a straight path but not where each
    // camera sits on it. The triplets' tracks fix the ratios of their
    // baselines: average those instead, when they place at least as many poses.
    std::cout << "[Translation] Centres on one line (spread across " << spread << "): averaging the triplets' "
              << "relative translations" << std::endl;
    const PlacedPoses cycleSync(scene);
    before.restore(scene);
    relative_estimates.clear();
    mvg::matching::PairWiseMatches tripletMatches;
    computeRelativeTranslations(scene, features, matches, global_rotations, tripletMatches);
    if (progress && progress->isCanceled())
        return false;
    // The L1 program keeps each triplet's baselines in proportion (one scale
    // per triplet); the chordal ones keep only the directions.
    std::map<mvg::IndexT, Eigen::Vector3d> centres;
    const bool placed = averageTranslationsL1(relative_estimates, global_rotations, centres);
    if (!placed || centres.size() < cycleSync.poses.size()) {
        std::cout << "[Translation] The triplets place " << (placed ? centres.size() : 0) << " poses, keeping the "
                  << cycleSync.poses.size() << " of Cycle-Sync" << std::endl;
        cycleSync.restore(scene);
        return true;
    }
    for (const auto &[pose, centre] : centres)
        scene.poses[pose] = mvg::geometry::Pose3(global_rotations.at(pose), centre);
    std::cout << "[Translation] The triplets place " << scene.poses.size() << " poses" << std::endl;
    // Every match of the pose pairs the triplets relate, as Cycle-Sync hands on
    // the matches of its pairs: more tracks than the triplets' inliers alone.
    tripletMatches = matchesOfRelatedPoses(scene, *matches, relative_estimates);
    mvg::sfm::KeepOnlyReferencedElement(mvg::sfm::Get_Valid_Views(scene), tripletMatches);
    triplet_wise_matches.swap(tripletMatches);
    return true;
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
