#pragma once

#include "camera/Bundle.h"
#include "camera/CameraModel.h"
#include "camera/mvg/image/Image.h"
#include "camera/mvg/image/Pixel.h"

#include <Eigen/Core>

// A textured ground plane Z = 0 seen from above, rendered through any camera
// model (rolling shutter included): each pixel's ray at its capture time
// meets the plane, whose colour is a smooth function of X and Y.
namespace scene_test {

mvg::image::RGBColor groundColour(const Eigen::Vector2d &ground);

// Returns the ground point seen at pixel (x = column, y = row) at the pixel's capture time.
Eigen::Vector3d groundPointAt(const CameraModel &camera, const Pose &pose, const Eigen::Vector2d &pixel);

mvg::image::Image<mvg::image::RGBColor> render(const CameraModel &camera, const Pose &pose);

// A pose above the ground looking down from height (camera y towards -Y).
Pose nadirPose(const Eigen::Vector3d &centre);

// Adds tie points on the ground, observed exactly in view 0 on a grid of pixels.
void addGroundTiePoints(Bundle &bundle, const CameraModel &camera, const Pose &pose, int step);

// Mean absolute channel difference over pixels farther than border from the
// edges where both images are not black.
double meanDifference(const mvg::image::Image<mvg::image::RGBColor> &a, const mvg::image::Image<mvg::image::RGBColor> &b,
                      int border);

} // namespace scene_test
