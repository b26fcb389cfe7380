#include "view/popups/ObjectSelectorModel.h"

#include "camera/Bundle.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenProject.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <algorithm>

bool ObjectSelectorModel::hasTransformableObjects(const HolmvarenProject &project)
{
    const auto canTransform = [](const auto &cloud) { return cloud && cloud->canTransform(); };
    if (std::any_of(project.meshes().begin(), project.meshes().end(), canTransform)
        || std::any_of(project.pointClouds().begin(), project.pointClouds().end(), canTransform))
        return true;
    if (project.geometryData() && !project.geometryData()->isEmpty())
        return true;
    if (!project.externalViewGroups().empty() || !project.trajectories().empty() || !project.xrays().empty()
        || !project.cameraPaths().empty())
        return true;
    const std::shared_ptr<Bundle> &bundle = project.imageSet()->bundle();
    return bundle
           && (!bundle->poses.empty() || !bundle->poses_prior.empty() || !bundle->ground_control_points_prior.empty()
               || !bundle->landmarks.empty());
}
