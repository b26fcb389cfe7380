#include "align/OrientationAdjustment.h"

#include "camera/mvg/sfm/SfM_Data.h"
#include "camera/mvg/sfm/SfM_Filters.h"

mvg::sfm::BundleAdjustmentOptimizeOptions orientationOptimizeOptions(const std::set<mvg::IndexT> &lockedIntrinsics,
                                                                     bool useControlPoints, double controlPointWeight,
                                                                     bool usePosePriors)
{
    using mvg::sfm::ExtrinsicParameterType;
    mvg::sfm::BundleAdjustmentOptimizeOptions options;
    // Exactly the locked calibrations stay constant.
    options.adjustIntrinsics = mvg::cameras::IntrinsicParameterType::ADJUST_ALL;
    options.constantIntrinsics = lockedIntrinsics;
    options.adjustExtrinsics = ExtrinsicParameterType::ADJUST_ROTATION | ExtrinsicParameterType::ADJUST_CENTER |
                               ExtrinsicParameterType::ADJUST_MOTION_CENTER;
    options.adjustStructure = true;
    options.controlPointWeight = controlPointWeight;
    options.useControlPoints = useControlPoints;
    options.usePosePriors = usePosePriors;
    return options;
}

void removeUnstableContent(mvg::sfm::SfM_Data &scene, unsigned minPointsPerPose)
{
    for (auto landmark = scene.structure.begin(); landmark != scene.structure.end();) {
        auto &observations = landmark->second.obs;
        for (auto it = observations.begin(); it != observations.end();) {
            const auto view = scene.views.find(it->first);
            const bool posed = view != scene.views.end() && scene.poses.count(view->second->id_pose);
            it = posed ? std::next(it) : observations.erase(it);
        }
        landmark = observations.size() < 2 ? scene.structure.erase(landmark) : std::next(landmark);
    }
    mvg::sfm::eraseUnstablePosesAndObservations(scene, minPointsPerPose, 2);
}
