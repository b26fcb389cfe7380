#pragma once

#include "camera/mvg/sfm/SfM_Data.h"

#include <string>

namespace mvg::sfm {

// Parts of a scene to write; combine with |.
enum ESfM_Data {
    VIEWS = 1,
    EXTRINSICS = 2,
    INTRINSICS = 4,
    STRUCTURE = 8,
    CONTROL_POINTS = 16,
    ALL = VIEWS | EXTRINSICS | INTRINSICS | STRUCTURE | CONTROL_POINTS
};

inline ESfM_Data operator|(ESfM_Data a, ESfM_Data b)
{
    return static_cast<ESfM_Data>(static_cast<int>(a) | static_cast<int>(b));
}

// Writes the parts of scene to path (UTF-8) in the format its suffix names.
// ".ply" (any case): an ASCII point cloud, vertices x y z (double) and red
// green blue (uchar): one green vertex per pose centre (EXTRINSICS, in pose id
// order), one white vertex per landmark (STRUCTURE) and one red vertex per
// control point (CONTROL_POINTS); vertices with a non-finite coordinate are
// left out. Views and intrinsics have no place in it. ".json" (any case): the
// scene in openMVG's JSON layout (SaveJson). An existing file is replaced
// only once the new one is complete. Returns false for any other suffix or
// when the file cannot be written; never throws.
bool Save(const SfM_Data &scene, const std::string &path, ESfM_Data parts);

} // namespace mvg::sfm
