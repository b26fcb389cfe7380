#include "products/orthophoto/DofViews.h"

#include "camera/Bundle.h"
#include "model/HolmvarenImageSet.h"
#include "model/ImageMetadata.h"

std::vector<DofView> qualifyingDofViews(const HolmvarenImageSet &imageSet)
{
    std::vector<DofView> views;
    if (!imageSet.bundle())
        return views;
    const Bundle &bundle = *imageSet.bundle();
    for (const auto &[id, view] : bundle.views) {
        if (!bundle.isPoseAndIntrinsicDefined(view))
            continue;
        const auto record = imageSet.metadata().find(id);
        if (record != imageSet.metadata().end() && record->second && !record->second->isEnabled())
            continue;
        const CameraModel *camera = bundle.intrinsics.at(view.id_intrinsic).camera.get();
        if (!camera)
            continue;
        views.push_back(DofView{id, &bundle.poses.at(view.id_pose), camera});
    }
    return views;
}
