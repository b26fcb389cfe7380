#include "camera/mvg/sfm/SfM_Data.h"

namespace mvg::sfm {

bool SfM_Data::IsPoseAndIntrinsicDefined(const View *view) const
{
    return view && view->id_intrinsic != UndefinedIndexT && view->id_pose != UndefinedIndexT &&
           intrinsics.count(view->id_intrinsic) && poses.count(view->id_pose);
}

} // namespace mvg::sfm
