#pragma once

#include "camera/mvg/geometry/Similarity3.h"
#include "camera/mvg/sfm/SfM_Data.h"

namespace mvg::sfm {

// Moves the scene by sim: landmark and control-point positions and pose
// centres become sim(X); rotations become R * Rsᵀ; the rolling-shutter motion
// turns with the world (axis Rs * a) and its displacement becomes s * Rs * V.
// With transformPriors the view priors follow: prior centres as points, prior
// rotations and motion priors like the poses, sensor offsets (camera frame) and
// standard deviations scaled by |s|.
void ApplySimilarity(const geometry::Similarity3 &sim, SfM_Data &scene, bool transformPriors = false);

} // namespace mvg::sfm
