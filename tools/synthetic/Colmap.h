#pragma once

#include "tools/synthetic/Truth.h"

#include <QString>

namespace synthetic {

// Writes the truth as a colmap text model (cameras.txt, images.txt,
// points3D.txt) into folder. Camera models: pinhole SIMPLE_PINHOLE, radial
// K1 SIMPLE_RADIAL, radial K3 and Brown T2 FULL_OPENCV, fisheye
// OPENCV_FISHEYE; colmap's pixel centres are at half-integers, so principal
// points and observations move by +0.5. colmap has no rolling shutter and no
// spherical camera: such views are refused. Throws std::runtime_error on a
// refused camera or a write error. Image names are images/<view name>.
void writeColmapModel(const SceneTruth &truth, const QString &folder);

} // namespace synthetic
