#pragma once

#include "camera/mvg/sfm/Features_Provider.h"
#include "camera/mvg/sfm/Matches_Provider.h"
#include "camera/mvg/sfm/SfM_Data.h"

namespace mvg::sfm {

// Gives SequentialSfMReconstructionEngine2 the poses it starts from. This one keeps the scene
// it is given (for instance a global engine's result): its Process succeeds without changing
// anything. Initializers that compute a start override Process.
class SfMSceneInitializer
{
public:
    // The providers are not owned; they must outlive Process.
    SfMSceneInitializer(const SfM_Data &scene, const Features_Provider *features, const Matches_Provider *matches)
        : sfm_data_(scene), features_provider_(features), matches_provider_(matches)
    {
    }
    virtual ~SfMSceneInitializer() = default;

    virtual bool Process() { return true; }

    const SfM_Data &Get_sfm_data() const { return sfm_data_; }

protected:
    SfM_Data sfm_data_;
    const Features_Provider *features_provider_;
    const Matches_Provider *matches_provider_;
};

} // namespace mvg::sfm
