#pragma once

#include "camera/mvg/cameras/IntrinsicParameterType.h"
#include "camera/mvg/sfm/SfM_Data.h"
#include "camera/mvg/system/C_Progress.h"

#include <string>

namespace mvg::sfm {

// A structure-from-motion engine: works on its own copy of a scene (views and intrinsics
// included, so the caller's scene never changes), which holds the reconstruction after a
// successful Process.
class ReconstructionEngine
{
public:
    ReconstructionEngine(const SfM_Data &scene, const std::string &outputDirectory)
        : sOut_directory_(outputDirectory), sfm_data_(DeepCopy(scene))
    {
    }
    virtual ~ReconstructionEngine() = default;

    // Runs the reconstruction; true when the scene holds it.
    virtual bool Process(system::C_Progress *progress) = 0;

    const SfM_Data &Get_SfM_Data() const { return sfm_data_; }

    // What the bundle adjustments may change in the intrinsics (NONE: held fixed).
    cameras::IntrinsicParameterType intrinsic_refinement_options_ = cameras::IntrinsicParameterType::ADJUST_ALL;
    // Handed to every bundle-adjustment run as its motion-prior flag.
    bool b_use_motion_prior_ = false;

protected:
    std::string sOut_directory_;
    SfM_Data sfm_data_;
};

} // namespace mvg::sfm
