#pragma once

#include "camera/mvg/sfm/SfM_Data.h"
#include "camera/mvg/sfm/SfM_Data_Io.h"

#include <string>

namespace mvg::sfm {

// Scene files in the JSON layout of openMVG's scene writer (sfm_data_version
// "0.3"): key/value arrays of views (polymorphic "view_priors" for views with
// priors), intrinsics (polymorphic "pinhole", "pinhole_radial_k1",
// "pinhole_radial_k3", "pinhole_brown_t2", "fisheye", "spherical"),
// extrinsics, structure and control points. Observations carry an additional
// "scale" member, which openMVG's reader skips; shutter models, sensor offsets
// and motion priors have no place in the layout and are not written.

// Writes the parts of scene; parts left out are written as empty arrays. The
// file at path is replaced only once the new one is complete. Never throws.
bool SaveJson(const SfM_Data &scene, const std::string &path, ESfM_Data parts);

// Reads the parts of a scene file into scene, which is replaced only on
// success. Refuses (false, with a message in error) malformed JSON, missing
// members, ids that do not fit 32 bits, unknown intrinsic types, parameter
// vectors of the wrong length and observations of views the scene lacks.
bool LoadJson(SfM_Data &scene, const std::string &path, ESfM_Data parts, std::string &error);

} // namespace mvg::sfm
