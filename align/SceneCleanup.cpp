#include "align/SceneCleanup.h"

#include "camera/mvg/sfm/SfM_Data.h"
#include "camera/mvg/sfm/SfM_Filters.h"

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
