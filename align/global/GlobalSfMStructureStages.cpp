// The engine's last two stages: the initial structure from the triplet-validated matches and the
// staged bundle adjustment (translations, rotations, intrinsics, outlier removal, final run).

#include "align/global/GlobalSfMReconstructionEngine_RelativeMotions.h"

#include "align/Bundle_Adjustment_Ceres.h"
#include "align/global/GlobalSfMEngineInternal.h"
#include "camera/mvg/sfm/SfM_Data_Structure_Computation.h"
#include "camera/mvg/sfm/SfM_Filters.h"
#include "camera/mvg/system/Timer.h"
#include "camera/mvg/tracks/Tracks.h"

#include <iostream>

namespace mvg::sfm {

namespace {

constexpr double kControlPointWeight = 20.0;
constexpr double kEarlyAngleDeg = 0.5;
constexpr double kTriangulationMaxError = 16.0; // pixels
// Pixels; a wider band lets enough wrong matches through to merge the tracks of dense scenes.
constexpr double kEpipolarFloor = 2.0;

void checkpoint(int number)
{
    std::cout << "<<<<<<<<<<<<<<<<<< " << "Adjust" << ": " << number << " >>>>>>>>>>>>>>>>>>>>>" << std::endl;
}

// The rolling-shutter motions of the moving poses, between two checkpoints. withBlank selects
// the labels with a trailing blank.
void listMovingPoses(const SfM_Data &scene, int before, int after, bool withBlank)
{
    const char *translation = withBlank ? "pose motion - translation: " : "pose motion - translation:";
    const char *rotation = withBlank ? "pose motion - rotation   : " : "pose motion - rotation   :";
    checkpoint(before);
    for (const auto &[id, pose] : scene.poses)
    {
        if (!IsPoseMoving(pose))
            continue;
        const geometry::Motion &motion = pose.motion();
        std::cout << translation << motion.center.norm() << " -> " << motion.center << "\n"
                  << rotation << motion.rotation.angle() * 180.0 / 3.14159265358979323846 << "\n";
    }
    checkpoint(after);
}

BundleAdjustmentOptimizeOptions runOptions(cameras::IntrinsicParameterType intrinsics,
                                           ExtrinsicParameterType extrinsics, bool motionPriors,
                                           const std::set<IndexT> &locked)
{
    BundleAdjustmentOptimizeOptions options;
    options.adjustIntrinsics = intrinsics;
    options.adjustExtrinsics = extrinsics;
    options.adjustStructure = true;
    options.controlPointWeight = kControlPointWeight;
    options.useControlPoints = false;
    options.usePosePriors = motionPriors;
    options.constantIntrinsics = locked;
    return options;
}

const ExtrinsicParameterType kTranslations = ExtrinsicParameterType::ADJUST_CENTER;
const ExtrinsicParameterType kRotationsTranslations =
    ExtrinsicParameterType::ADJUST_ROTATION | ExtrinsicParameterType::ADJUST_CENTER;

} // namespace

bool GlobalSfMReconstructionEngine_RelativeMotions::InitialStructureStage(
    const matching::PairWiseMatches &tripletWiseMatches, system::C_Progress *progress)
{
    progress->restart(43, std::string());

    // The translation stage hands on the matches of its pairs unverified: matches that contradict
    // the placed poses would join unrelated tracks, so they go first.
    const matching::PairWiseMatches agreeing = EpipolarConsistentMatches(
        sfm_data_, *features_provider_, tripletWiseMatches, kEpipolarFloor, kTriangulationMaxError);
    const tracks::STLMAPTracks tracks = TracksToStructure(agreeing, *features_provider_, sfm_data_.structure);
    std::cout << std::endl << "Track stats" << std::endl << tracks::TracksStatistics(tracks);
    if (progress->isCanceled())
        return false;

    system::Timer timer;
    const std::size_t before = sfm_data_.structure.size();
    const SfM_Data_Structure_Computation_Robust triangulation(
        kTriangulationMaxError, 3, 3, multiview::ETriangulationMethod::INVERSE_DEPTH_WEIGHTED_MIDPOINT, true);
    triangulation.triangulate(sfm_data_, progress);
    if (progress->isCanceled())
        return false;
    const double triangulationSeconds = timer.elapsed();
    std::cout << "\n#removed tracks (invalid triangulation): " << before - sfm_data_.structure.size() << std::endl
              << std::endl
              << "  Triangulation took (s): " << triangulationSeconds << std::endl;

    timer.reset();
    BundleAdjustmentCeresOptions pointsOnly(true, true);
    pointsOnly.useInnerIterations = false;
    pointsOnly.maxIterations = 100;
    Bundle_Adjustment_Ceres adjuster(pointsOnly);
    BA_Iteration_Callback callback(progress);
    adjuster.iterationCallback = &callback;
    if (!adjuster.Adjust(sfm_data_, runOptions(cameras::IntrinsicParameterType::NONE, ExtrinsicParameterType::NONE,
                                               false, locked_intrinsics_)))
        std::cerr << "GlobalSfM:: Points-only structure refinement failed." << std::endl;
    const double refineSeconds = timer.elapsed();
    std::cout << "Triangulation took (s): " << triangulationSeconds + refineSeconds << std::endl
              << "    - robust triangulation (s): " << triangulationSeconds << std::endl
              << "    - points-only refine (s): " << refineSeconds << std::endl;

    const IndexT early = RemoveOutliers_AngleError(sfm_data_, kEarlyAngleDeg);
    std::cout << "Early angular filter (<" << kEarlyAngleDeg << " deg) removed " << early << " tracks." << std::endl;

    // Weak poses and disconnected tracks feed each other: clean until neither changes anything.
    for (;;)
    {
        const bool removedPoses = eraseUnstablePosesAndObservations(
            sfm_data_, static_cast<IndexT>(iMinPointsPerPose_), static_cast<IndexT>(iMinTrackLength_));
        const std::size_t landmarks = sfm_data_.structure.size();
        KeepLargestViewCCTracks(sfm_data_);
        if (!removedPoses && landmarks == sfm_data_.structure.size())
            break;
    }

    if (reportOn())
        exportScene("initial_structure", true);
    return !sfm_data_.structure.empty();
}

bool GlobalSfMReconstructionEngine_RelativeMotions::Adjust(system::C_Progress *progress)
{
    listMovingPoses(sfm_data_, 573, 580, false);

    Bundle_Adjustment_Ceres adjuster(BundleAdjustmentCeresOptions(true, true));
    BA_Iteration_Callback callback(progress);
    adjuster.iterationCallback = &callback;
    const cameras::IntrinsicParameterType intrinsics = intrinsic_refinement_options_;
    const bool fixedIntrinsics = intrinsics == cameras::IntrinsicParameterType::NONE;
    const auto run = [&](cameras::IntrinsicParameterType adjusted, ExtrinsicParameterType extrinsics) {
        return adjuster.Adjust(sfm_data_, runOptions(adjusted, extrinsics, b_use_motion_prior_, locked_intrinsics_));
    };

    progress->restart(25, std::string());
    const bool translated = run(cameras::IntrinsicParameterType::NONE, kTranslations);
    if (translated)
    {
        if (reportOn())
            exportScene("structure_00_refine_T_Xi", true);
        listMovingPoses(sfm_data_, 601, 608, true);
    }

    progress->restart(translated ? 25 : 0, std::string());
    const bool rotated = translated && run(cameras::IntrinsicParameterType::NONE, kRotationsTranslations);
    if (rotated && reportOn())
    {
        listMovingPoses(sfm_data_, 625, 632, true);
        exportScene("structure_01_refine_RT_Xi", true);
    }

    if (!fixedIntrinsics)
    {
        progress->restart(rotated ? 125 : 0, std::string());
        if (rotated && run(intrinsics, kRotationsTranslations) && reportOn())
        {
            listMovingPoses(sfm_data_, 661, 668, false);
            exportScene("structure_02_refine_KRT_Xi", true);
        }
    }
    if (progress->isCanceled())
        return false;

    const std::size_t initial = sfm_data_.structure.size();
    RemoveOutliers_PixelResidualError(sfm_data_, dPixelResidualThreshold_, 2);
    const std::size_t afterResidual = sfm_data_.structure.size();
    RemoveOutliers_AngleError(sfm_data_, dMinTriangulationAngleDeg_);
    const std::size_t afterAngle = sfm_data_.structure.size();
    std::cout << "Outlier removal (remaining #points):\n"
              << "\t initial structure size #3DPoints: " << initial << "\n"
              << "\t\t pixel residual filter  #3DPoints: " << afterResidual << "\n"
              << "\t\t angular filter         #3DPoints: " << afterAngle << std::endl;
    if (reportOn())
        exportScene("structure_03_outlier_removed", true);

    if (eraseUnstablePosesAndObservations(sfm_data_, static_cast<IndexT>(iMinPointsPerPose_),
                                          static_cast<IndexT>(iMinTrackLength_)))
        std::cout << "Point_cloud cleaning:\n"
                  << "\t #3DPoints: " << sfm_data_.structure.size() << "\n";

    progress->restart(15, std::string());
    const bool adjusted = run(intrinsics, kRotationsTranslations);
    if (adjusted && reportOn())
        exportScene("structure_04_outlier_removed", true);
    listMovingPoses(sfm_data_, 733, 740, true);
    return adjusted;
}

} // namespace mvg::sfm
