#pragma once

#include "tools/synthetic/Noise.h"
#include "tools/synthetic/Terrain.h"
#include "tools/synthetic/Truth.h"

#include <array>
#include <cstdint>
#include <functional>

namespace synthetic {

// True when the view images the world point: inside the image, in front of
// the camera and not hidden by the surface. pixel receives the projection
// whenever the camera can image the point.
bool observe(const Intrinsics &camera, const Pose &pose, const Surface &surface, const Eigen::Vector3d &point,
             Eigen::Vector2d &pixel);

// The colour of the surface point that a seeding ray met.
using ColourOf = std::function<std::array<std::uint8_t, 3>(const Ray &ray, const Eigen::Vector3d &point)>;

// Seeds surface points through pointsPerView random pixels of every view and
// records, for each, every view that sees it (ascending view). Appends to
// truth.points.
void addSurfacePoints(SceneTruth &truth, const Surface &surface, int pointsPerView, Random &random,
                      const ColourOf &colour);

} // namespace synthetic
