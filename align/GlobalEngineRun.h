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

// The set-up of one run of the global structure-from-motion engine as the
// alignment configures it: rotation method 3 (ACD), translation method 4
// (cycle-consistent), motion prior off.
struct GlobalEngineRun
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
};

// Runs the engine on scene with progress (never null); true when it succeeded,
// and scene then holds the reconstruction; scene is unchanged otherwise.
using GlobalEngine = std::function<bool(const GlobalEngineRun &run, mvg::sfm::SfM_Data &scene,
                                        mvg::system::C_Progress *progress)>;

// The program's global engine (GlobalSfMReconstructionEngine_RelativeMotions).
bool runGlobalEngine(const GlobalEngineRun &run, mvg::sfm::SfM_Data &scene, mvg::system::C_Progress *progress);
