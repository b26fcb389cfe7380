#pragma once

#include "camera/mvg/Types.h"
#include "camera/mvg/cameras/IntrinsicBase.h"
#include "camera/mvg/geometry/Pose3.h"
#include "camera/mvg/sfm/Landmark.h"
#include "camera/mvg/sfm/View.h"

#include <map>
#include <memory>
#include <string>

namespace mvg::sfm {

// The scene maps: ordered on their 32-bit ids, iterated in ascending order.
using Views = std::map<IndexT, std::shared_ptr<View>>;
using Poses = std::map<IndexT, geometry::Pose3>;
using Intrinsics = std::map<IndexT, std::shared_ptr<cameras::IntrinsicBase>>;

// A structure-from-motion scene: views, their poses and intrinsics, the tie
// points (structure) and the ground control points.
struct SfM_Data
{
    Views views;
    Poses poses;
    Intrinsics intrinsics;
    Landmarks structure;
    Landmarks control_points;
    // Folder the views' image paths are relative to (UTF-8).
    std::string s_root_path;

    // True when view is not null, neither of its ids is undefined and both its
    // intrinsic and its pose are in the scene.
    bool IsPoseAndIntrinsicDefined(const View *view) const;
};

// Returns a copy that shares no view or intrinsic with scene (a plain copy shares them).
SfM_Data DeepCopy(const SfM_Data &scene);

} // namespace mvg::sfm
