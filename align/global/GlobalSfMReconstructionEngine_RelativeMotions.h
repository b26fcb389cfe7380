#pragma once

#include "align/averaging/RelativeRotation.h"
#include "align/cyclesync/GlobalSfM_CycleSync_Options.h"
#include "camera/mvg/Types.h"
#include "camera/mvg/matching/IndMatch.h"
#include "camera/mvg/sfm/Features_Provider.h"
#include "camera/mvg/sfm/Matches_Provider.h"
#include "camera/mvg/sfm/ReconstructionEngine.h"

#include <Eigen/Core>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace mvg::htmlDocument {
class htmlDocumentStream;
}

namespace mvg::sfm {

// The global structure-from-motion engine: relative motions of every matched pose pair, all
// rotations at once (ACD), all translations at once (CycleSync), robust structure, then a staged
// bundle adjustment with outlier filters. Works on its own scene copy and on a private copy of
// the matches reduced to the largest bi-edge-connected view component (the caller's matches are
// never changed). With a report path, keeps an HTML report written by the destructor and writes
// graph and scene snapshots beside it.
class GlobalSfMReconstructionEngine_RelativeMotions : public ReconstructionEngine
{
public:
    GlobalSfMReconstructionEngine_RelativeMotions(const SfM_Data &scene, const std::string &outputDirectory,
                                                  const std::string &loggingFile = std::string());
    // Writes the report when a report path was given (silently skipped when it cannot be opened).
    ~GlobalSfMReconstructionEngine_RelativeMotions() override;

    GlobalSfMReconstructionEngine_RelativeMotions(const GlobalSfMReconstructionEngine_RelativeMotions &) = delete;
    GlobalSfMReconstructionEngine_RelativeMotions &operator=(const GlobalSfMReconstructionEngine_RelativeMotions &) =
        delete;

    // Not owned; must outlive Process.
    void AttachFeatureSource(const Features_Provider *provider) { features_provider_ = provider; }
    void AttachMatchSource(const Matches_Provider *provider) { matches_provider_ = provider; }
    // 1: robust L1, 2: L2, 3: ACD.
    void ChooseRotationMethod(std::int32_t method) { eRotation_averaging_method_ = method; }
    // 1: L1, 2: L2 chordal, 3: soft-L1 chordal (triplet relative translations); 4: CycleSync.
    void ChooseTranslationMethod(std::int32_t method) { eTranslation_averaging_method_ = method; }
    // Intrinsics every bundle adjustment keeps constant, also when the refinement type frees the
    // others.
    void SetLockedIntrinsics(const std::set<IndexT> &ids) { locked_intrinsics_ = ids; }

    // Runs every stage; true when the scene holds the adjusted reconstruction. A stage failure
    // prints its line on standard error and gives false; a stop request gives false or the
    // exception the progress object raises. A null progress or an unattached provider raises
    // std::invalid_argument; a view or feature the providers lack raises std::out_of_range.
    bool Process(system::C_Progress *progress) override;

    // The matches the stages worked on (the bi-edge component's, after Process).
    const Matches_Provider &ReducedMatches() const { return reduced_matches_; }
    const std::map<Pair, double> &RotationResiduals() const { return rotation_residuals_; }

    // Outlier thresholds of the staged adjustment.
    float dPixelResidualThreshold_ = 4.0f;
    float dMinTriangulationAngleDeg_ = 2.0f;
    std::int32_t iMinPointsPerPose_ = 12;
    std::int32_t iMinTrackLength_ = 3;

    // The stages, in the order Process runs them (public for tests).
    void RelativeRotationStage(rotation_averaging::RelativeRotations &relatives,
                               std::map<Pair, rotation_averaging::Relative_Pair_Hessian> &hessians,
                               std::map<Pair, double> &weights, system::C_Progress *progress);
    bool GlobalRotationStage(const rotation_averaging::RelativeRotations &relatives,
                             const std::map<Pair, rotation_averaging::Relative_Pair_Hessian> &hessians,
                             std::map<IndexT, Eigen::Matrix3d> &globalRotations);
    bool GlobalTranslationStage(const std::map<IndexT, Eigen::Matrix3d> &globalRotations,
                                matching::PairWiseMatches &tripletWiseMatches, system::C_Progress *progress);
    bool InitialStructureStage(const matching::PairWiseMatches &tripletWiseMatches, system::C_Progress *progress);
    bool Adjust(system::C_Progress *progress);

private:
    bool reportOn() const { return !sLogging_file_.empty(); }
    bool graphsOn() const { return reportOn() && !sOut_directory_.empty(); }
    // Writes a graph under the output directory (with its SVG) and, with withImage, its image
    // block to the report.
    void exportGraph(const std::string &name, const std::set<IndexT> &nodes, const Pair_Set &edges, bool withImage);
    // Writes the scene's poses (and structure) as name.ply in the report's folder.
    void exportScene(const std::string &name, bool withStructure) const;
    void pushClosingStatistics();

    std::shared_ptr<htmlDocument::htmlDocumentStream> html_doc_stream_;
    std::string sLogging_file_;
    std::int32_t eRotation_averaging_method_ = 3;
    std::int32_t eTranslation_averaging_method_ = 1;
    std::map<Pair, double> rotation_residuals_;
    align::GlobalSfM_CycleSync_Options translation_averaging_options_;
    const Features_Provider *features_provider_ = nullptr;
    const Matches_Provider *matches_provider_ = nullptr;
    Matches_Provider reduced_matches_;
    std::set<IndexT> locked_intrinsics_;
};

} // namespace mvg::sfm
