#pragma once

#include "camera/Bundle.h"
#include "camera/mvg/sfm/SfM_Data.h"

// Brings the result of a structure-from-motion or adjustment run back into
// the bundle it was converted from (bundleToSfmData): intrinsics, poses and
// tie points. An intrinsic already in intrinsics takes the scene's values and
// shutter kind; one known only from intrinsics_prior gets an unlocked copy of
// the prior record. Poses and tie points become exactly the scene's (new tie
// points black, kept ones keep their colour). Views, pose priors, ground
// control points and their priors and the local flag stay as they are.
// Emits no bundle signal; the camera models announce their own changes.
// A scene intrinsic that the bundle knows nowhere is skipped.
void SfmDataToBundle(const mvg::sfm::SfM_Data &scene, Bundle &bundle);
