#pragma once

#include "align/sequential/SequentialSfMBase.h"
#include "align/sequential/SfMSceneInitializer.h"

namespace mvg::sfm {

// Incremental structure from motion that grows the poses of a scene initializer (in hybrid
// alignment the global engine's result): the tracks of the matches are triangulated from the
// initial poses and adjusted, then the other views are registered as in the incremental engine.
//
// Progress: three restarts, in order: the start from the initializer (one unit), the
// registration of the other views (one unit per view), the closing adjustment (one unit).
// Cancellation is polled between the stages and inside them; a cancelled run returns false.
class SequentialSfMReconstructionEngine2 : public SequentialSfMBase
{
public:
    // initializer is not owned and must outlive Process.
    SequentialSfMReconstructionEngine2(SfMSceneInitializer *initializer, const SfM_Data &scene,
                                       const std::string &outputDirectory,
                                       const std::string &loggingFile = std::string());

    // True when the scene holds the grown reconstruction; false when the initializer fails or
    // leaves fewer than two poses, when no landmark survives, or when cancelled. A null progress
    // or initializer or an unattached provider raises std::invalid_argument.
    bool Process(system::C_Progress *progress) override;

private:
    SfMSceneInitializer *initializer_;
};

} // namespace mvg::sfm
