#include "align/GlobalEngineRun.h"

#include <stdexcept>

bool runGlobalEngine(const GlobalEngineRun &, mvg::sfm::SfM_Data &, mvg::system::C_Progress *)
{
    // GlobalSfMReconstructionEngine_RelativeMotions is set up here once it is part of the build.
    throw std::runtime_error("The global structure-from-motion engine is not part of this build yet");
}
