#pragma once

#include "align/GlobalEngineRun.h"
#include "align/HolBundleAdjustmentOptions.h"
#include "camera/mvg/Types.h"
#include "camera/mvg/matching/IndMatch.h"
#include "camera/mvg/sfm/Features_Provider.h"
#include "camera/mvg/sfm/SfM_Data.h"

#include <set>
#include <string>
#include <vector>

class Bundle;
namespace Approximator {
class Proxy;
}

// What the alignment driver hands to ReconEng.
struct ReconEngParameters
{
    // The driver's "Matching:SfM:(ba-main)" proxy; not owned.
    Approximator::Proxy *progress = nullptr;
    // Engine output and report folder (UTF-8, relative to the current folder).
    std::string workingFolder;
    // Folder of the feature files (UTF-8, relative to the current folder).
    std::string featuresFolder;
    // Read for globalSfm and incrementalSfm only.
    HolBundleAdjustmentOptions options;
    // The bundle the scene was converted from; names the feature files of its
    // views (featureFileStem). Not owned.
    const Bundle *bundle = nullptr;
    // The global engine; the program's by default, replaced by tests.
    GlobalEngine globalEngine = runGlobalEngine;
};

// Loads the keypoints of every view of scene (whole SIO features, so the
// structure keeps each observation's scale) in an OpenMP loop; a view whose
// keypoint file is missing or damaged keeps an empty list and is logged.
// Reports one unit per view on progress (may be null). Returns the names of
// the views that failed.
std::vector<std::string> loadSceneFeatures(const mvg::sfm::SfM_Data &scene, const Bundle &bundle,
                                           const std::string &featuresFolder, Approximator::Proxy *progress,
                                           mvg::sfm::Features_Provider &features);

// Returns the phase weights of the global engine's progress: seven phases when
// its intrinsics are held (NONE), eight otherwise.
std::vector<double> globalEnginePhaseWeights(mvg::cameras::IntrinsicParameterType refinement);

// Runs structure from motion with bundle adjustment on scene (views and
// intrinsics, no poses) from the pairwise matches; leaves poses, intrinsics
// and tie points in scene. lockedIntrinsics stay constant. Only the global
// mode is built: hybrid and incremental throw the translated
// "sfm_mode_not_available". Throws the translated "stopped" when halted,
// "ReconEng:ProcessGlobal" when the engine fails, "Approximator mutliple
// cast" when the proxy was already turned into a stepper.
void ReconEng(const ReconEngParameters &parameters, mvg::sfm::SfM_Data &scene,
              const std::set<mvg::IndexT> &lockedIntrinsics, const mvg::matching::PairWiseMatches &matches);
