#pragma once

#include "align/GlobalEngineRun.h"

#include <functional>

// The set-up of one run of a sequential structure-from-motion engine as the alignment
// configures it: the global engine's set-up (folders, providers, refinement, locked
// intrinsics), camera model 3 for views without an intrinsic, motion prior off.
struct SequentialEngineRun : GlobalEngineRun
{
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
