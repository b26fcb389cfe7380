#include "align/global/GlobalSfMReconstructionEngine_RelativeMotions.h"

#include "align/global/GlobalRotationStage.h"
#include "align/global/GlobalSfMEngineInternal.h"
#include "align/global/Relative_Pose_Engine.h"
#include "align/global/TranslationAveragingSolver.h"
#include "camera/mvg/graph/CleanGraph.h"
#include "camera/mvg/sfm/SfM_Filters.h"

#include <iostream>
#include <stdexcept>

namespace mvg::sfm {

bool GlobalSfMReconstructionEngine_RelativeMotions::Process(system::C_Progress *progress)
{
    if (!progress)
        throw std::invalid_argument("GlobalSfMReconstructionEngine_RelativeMotions::Process: no progress object");
    if (!features_provider_ || !matches_provider_)
        throw std::invalid_argument(
            "GlobalSfMReconstructionEngine_RelativeMotions::Process: the features and matches must be attached");

    // The stages work on the matches of the largest bi-edge-connected component, reduced in a
    // private copy so that the caller keeps every match it gave.
    const std::set<IndexT> component = graph::CleanGraph_KeepLargestBiEdge_Nodes(matches_provider_->getPairs());
    if (component.empty())
    {
        std::cout << "Invalid input image graph for global SfM" << std::endl;
        return false;
    }
    reduced_matches_.pairWise_matches_ = matches_provider_->pairWise_matches_;
    KeepOnlyReferencedElement(component, reduced_matches_.pairWise_matches_);

    rotation_averaging::RelativeRotations relatives;
    std::map<Pair, rotation_averaging::Relative_Pair_Hessian> hessians;
    std::map<Pair, double> weights;
    RelativeRotationStage(relatives, hessians, weights, progress);
    progress->restart(0, std::string());

    std::map<IndexT, Eigen::Matrix3d> globalRotations;
    if (!GlobalRotationStage(relatives, hessians, globalRotations))
    {
        std::cerr << "GlobalSfM:: Rotation Averaging failure!" << std::endl;
        return false;
    }
    progress->restart(0, std::string());

    matching::PairWiseMatches tripletWiseMatches;
    if (!GlobalTranslationStage(globalRotations, tripletWiseMatches, progress))
    {
        std::cerr << "GlobalSfM:: Translation Averaging failure!" << std::endl;
        return false;
    }
    if (!InitialStructureStage(tripletWiseMatches, progress))
    {
        std::cerr << "GlobalSfM:: Cannot initialize an initial structure!" << std::endl;
        return false;
    }
    if (!Adjust(progress))
    {
        std::cerr << "GlobalSfM:: Non-linear adjustment failure!" << std::endl;
        return false;
    }
    if (reportOn())
        pushClosingStatistics();
    return true;
}

void GlobalSfMReconstructionEngine_RelativeMotions::RelativeRotationStage(
    rotation_averaging::RelativeRotations &relatives,
    std::map<Pair, rotation_averaging::Relative_Pair_Hessian> &hessians, std::map<Pair, double> &weights,
    system::C_Progress *progress)
{
    const bool acd = eRotation_averaging_method_ == 3;
    Relative_Pose_Engine engine;
    engine.triangulation_method =
        static_cast<std::uint8_t>(multiview::ETriangulationMethod::INVERSE_DEPTH_WEIGHTED_MIDPOINT);
    if (!engine.ProcessAllPairs(sfm_data_, &reduced_matches_, features_provider_, acd, progress))
        return;
    hessians = engine.PairHessians();
    weights = engine.PairWeights();
    relatives = RelativeRotationsOf(engine.RelativePoses(), weights, acd);

    if (!graphsOn())
        return;
    std::set<IndexT> viewIds;
    for (const auto &entry : sfm_data_.views)
        viewIds.insert(entry.first);
    exportGraph("global_relative_rotation_view_graph", viewIds, reduced_matches_.getPairs(), false);
    std::set<IndexT> poseIds;
    Pair_Set posePairs;
    for (const rotation_averaging::RelativeRotation &relative : relatives)
    {
        poseIds.insert(relative.i);
        poseIds.insert(relative.j);
        posePairs.insert({relative.i, relative.j});
    }
    exportGraph("global_relative_rotation_pose_graph", poseIds, posePairs, true);
}

bool GlobalSfMReconstructionEngine_RelativeMotions::GlobalRotationStage(
    const rotation_averaging::RelativeRotations &relatives,
    const std::map<Pair, rotation_averaging::Relative_Pair_Hessian> &hessians,
    std::map<IndexT, Eigen::Matrix3d> &globalRotations)
{
    Pair_Set kept;
    if (!align::GlobalRotationStage(eRotation_averaging_method_, relatives, hessians, reportOn(), globalRotations,
                                    rotation_residuals_, &kept))
        return false;
    if (graphsOn())
    {
        std::set<IndexT> poseIds;
        for (const auto &entry : sfm_data_.views)
            poseIds.insert(entry.second->id_pose);
        exportGraph("global_relative_rotation_pose_graph_final", poseIds, kept, true);
    }
    return true;
}

bool GlobalSfMReconstructionEngine_RelativeMotions::GlobalTranslationStage(
    const std::map<IndexT, Eigen::Matrix3d> &globalRotations, matching::PairWiseMatches &tripletWiseMatches,
    system::C_Progress *progress)
{
    align::TranslationAveragingSolver solver;
    solver.options = translation_averaging_options_;
    solver.verbose = reportOn();
    solver.logging_file = sLogging_file_;
    solver.rotation_residuals = &rotation_residuals_;
    solver.progress = progress;
    const bool ok = solver.run(eTranslation_averaging_method_, sfm_data_, features_provider_, &reduced_matches_,
                               globalRotations, tripletWiseMatches);
    if (reportOn())
        exportScene("cameraPath_translation_averaging", false);
    return ok;
}

} // namespace mvg::sfm
