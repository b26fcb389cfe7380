#pragma once

#include "tools/synthetic/Truth.h"

#include <QString>

#include <memory>

class Bundle;
class CameraModel;

namespace synthetic {

// What a bundle built from the truth holds. View, pose and prior ids are the
// view's index in the truth; intrinsic ids are the camera's index.
struct BundleOptions
{
    // Prior intrinsics: the true ones with these errors (distortion zeroed
    // unless keepDistortion).
    double focalError = 0.0;          // relative: 0.02 makes the prior focal 2 % longer
    double principalPointError = 0.0; // pixels, added to cx and cy
    bool keepDistortion = false;
    // Pose priors from the noisy telemetry (position, angles, precisions).
    bool posePriors = true;
    // Adjusted intrinsics and poses equal to the truth (with the motion).
    bool truePoses = false;
    // Tie points: the surface points with their exact observations (scale 1).
    bool landmarks = false;
    // View image paths are folder + "/" + view name (the name alone when empty).
    QString imageFolder;
};

// Returns a camera model equal to the intrinsics, shutter included.
std::shared_ptr<CameraModel> makeCameraModel(const Intrinsics &camera);
// Builds a bundle from the truth; the caller owns it.
std::unique_ptr<Bundle> makeBundle(const SceneTruth &truth, const BundleOptions &options);

} // namespace synthetic
