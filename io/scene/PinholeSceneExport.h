#pragma once

#include "camera/Bundle.h"

#include <QString>

#include <functional>
#include <set>

class CameraModel;
class Pose;
namespace Approximator {
class Proxy;
}

// Turns an aligned bundle into a scene of ideal pinhole cameras (global
// shutter, no distortion, sizes and focal scaled by 2^-level, principal point
// optionally centred, rolling-shutter motion optionally removed), moves the
// GCP and tie-point observations into the new cameras and, in image mode
// (imageFolder given and outputPathOf set), resamples every oriented view's
// image into its new camera and writes it to outputPathOf(view id) (an empty
// path skips the view; a path resolving to the source image is refused).
// A null target uses a temporary bundle in image mode and does nothing
// otherwise. Throws "stopped" on a stop and the depth provider's error when a
// rolling-shutter view without enough tie points is compensated.
void convertToPinholeScene(const Bundle &source, Bundle *target, float level, bool normalizePrincipalPoint,
                           bool normalizePoseMotion, const QString &imageFolder,
                           const std::function<QString(Bundle::Id)> &outputPathOf, int quality,
                           Approximator::Proxy *progress);

// The same with each view written to its stored image path below outputFolder;
// a stored path that is absolute or holds ".." is not written (it would leave
// the output folder). No image is written when either folder is empty.
void convertToPinholeScene(const Bundle &source, Bundle *target, float level, bool normalizePrincipalPoint,
                           bool normalizePoseMotion, const QString &imageFolder, const QString &outputFolder,
                           int quality, Approximator::Proxy *progress);

// Makes target a copy of source reduced to viewIds: their poses and
// intrinsics, and tie points with their observations in those views only.
void restrictBundleToViews(const Bundle &source, const std::set<Bundle::Id> &viewIds, Bundle &target);

// Moves an observed pixel of point from the source camera and pose (at the
// pixel's capture time) into the target camera at the target pose.
void transferObservation(const CameraModel &sourceCamera, const CameraModel &targetCamera, const Pose &sourcePose,
                         const Pose &targetPose, const Eigen::Vector3d &point, Eigen::Vector2d &pixel);
