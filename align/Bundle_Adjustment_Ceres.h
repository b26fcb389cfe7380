#pragma once

#include "align/BundleAdjustmentCeresOptions.h"
#include "camera/mvg/sfm/Bundle_Adjustment.h"

namespace ceres {
class IterationCallback;
}

namespace mvg::sfm {

// Bundle adjustment on Ceres: refines intrinsics, poses with their
// rolling-shutter motion and tie points of a scene in place, with control
// points, pose-centre priors and motion priors as further residuals. Reports
// on standard output (statistics when verbose; "Bundle Adjustment failed."
// always) and standard error (problems with the scene). A run works on the
// caller's thread; nobody else may touch the scene meanwhile.
class Bundle_Adjustment_Ceres : public Bundle_Adjustment
{
public:
    explicit Bundle_Adjustment_Ceres(const BundleAdjustmentCeresOptions &options = BundleAdjustmentCeresOptions());

    bool Adjust(SfM_Data &scene, const BundleAdjustmentOptimizeOptions &options) override;
    bool supportsStatistics() const override { return true; }
    bool adjustWithStatistics(SfM_Data &scene, const BundleAdjustmentOptimizeOptions &options,
                              PoseInformationMap &information) override;

    const BundleAdjustmentCeresOptions &ceresOptions() const { return mOptions; }

    // Appended to the solver's callbacks when set; not owned, must outlive the
    // runs. A callback that aborts makes the run return false.
    ceres::IterationCallback *iterationCallback = nullptr;

private:
    bool runAdjustment(SfM_Data &scene, const BundleAdjustmentOptimizeOptions &options,
                       PoseInformationMap *information);

    BundleAdjustmentCeresOptions mOptions;
};

} // namespace mvg::sfm
