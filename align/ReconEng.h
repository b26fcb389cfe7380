#pragma once

#include "align/GlobalEngineRun.h"
#include "align/HolBundleAdjustmentOptions.h"
#include "align/SequentialEngineRun.h"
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
    // The sequential engines (incremental and the hybrid pass); replaced by tests.
    SequentialEngine sequentialEngine = runSequentialEngine;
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

// Returns the phase weights of a sequential engine's progress: {15, 75, 10}
// for the hybrid pass (fromScene), {12, 2, 86} for the incremental engine.
std::vector<double> sequentialEnginePhaseWeights(bool fromScene);

// Runs structure from motion with bundle adjustment on scene (views and
// intrinsics, no poses) from the pairwise matches; leaves poses, intrinsics
// and tie points in scene. lockedIntrinsics stay constant. The options' mode
// picks the engines: global, incremental, or hybrid (the global engine, then
// the sequential pass that grows its result, then the removal of poses with
// fewer than 6 observations and of landmarks with fewer than 3). Throws the
// translated "stopped" when halted, "ReconEng:ProcessGlobal",
// "ReconEng:ProcessIncrementalV2" or "ReconEng:ProcessIncremental" when an
// engine fails, "Approximator mutliple cast" when the proxy was already
// turned into a stepper.
void ReconEng(const ReconEngParameters &parameters, mvg::sfm::SfM_Data &scene,
              const std::set<mvg::IndexT> &lockedIntrinsics, const mvg::matching::PairWiseMatches &matches);
