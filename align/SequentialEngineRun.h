#pragma once

#include "camera/mvg/Types.h"
#include "camera/mvg/cameras/IntrinsicParameterType.h"
#include "camera/mvg/sfm/Features_Provider.h"
#include "camera/mvg/sfm/Matches_Provider.h"
#include "camera/mvg/sfm/SfM_Data.h"
#include "camera/mvg/system/C_Progress.h"

#include <functional>
#include <set>
#include <string>

// The set-up of one run of a sequential structure-from-motion engine as the alignment
// configures it: camera model 3 for views without an intrinsic, motion prior off.
struct SequentialEngineRun
{
    std::string outputFolder;
    // The engine's HTML report ("Reconstruction_Report.html" in the output folder).
    std::string reportFile;
    // Not owned; must outlive the run.
    const mvg::sfm::Features_Provider *features = nullptr;
    const mvg::sfm::Matches_Provider *matches = nullptr;
    // NONE when every intrinsic of the scene is locked, else ADJUST_ALL.
    mvg::cameras::IntrinsicParameterType intrinsicRefinement = mvg::cameras::IntrinsicParameterType::ADJUST_ALL;
    // Held constant in every adjustment of the engine.
    std::set<mvg::IndexT> lockedIntrinsics;
    // Grow the poses the scene already has (SfMSceneInitializer and
    // SequentialSfMReconstructionEngine2, the hybrid pass); otherwise
    // SequentialSfMReconstructionEngine starts from an initial pair of its choice.
    bool fromScene = false;
};

// Runs the engine on scene with progress (never null); true when it succeeded,
// and scene then holds the reconstruction; scene is unchanged otherwise.
using SequentialEngine = std::function<bool(const SequentialEngineRun &run, mvg::sfm::SfM_Data &scene,
                                            mvg::system::C_Progress *progress)>;

// The program's sequential engines.
bool runSequentialEngine(const SequentialEngineRun &run, mvg::sfm::SfM_Data &scene,
                         mvg::system::C_Progress *progress);
