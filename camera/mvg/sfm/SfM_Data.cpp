#include "camera/mvg/sfm/SfM_Data.h"

namespace mvg::sfm {

bool SfM_Data::IsPoseAndIntrinsicDefined(const View *view) const
{
    return view && view->id_intrinsic != UndefinedIndexT && view->id_pose != UndefinedIndexT &&
           intrinsics.count(view->id_intrinsic) && poses.count(view->id_pose);
}

SfM_Data DeepCopy(const SfM_Data &scene)
{
    SfM_Data copy = scene;
    for (auto &[id, view] : copy.views)
        if (const auto *priors = dynamic_cast<const ViewPriors *>(view.get()))
            view = std::make_shared<ViewPriors>(*priors);
        else if (view)
            view = std::make_shared<View>(*view);
    for (auto &[id, intrinsic] : copy.intrinsics)
        if (intrinsic)
            intrinsic.reset(intrinsic->clone());
    return copy;
}

} // namespace mvg::sfm
