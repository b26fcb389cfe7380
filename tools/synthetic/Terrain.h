#pragma once

#include "tools/synthetic/Pose.h"

#include <cstdint>

namespace synthetic {

// Smooth rolling hills z = height(x, y) in metres over the world frame
// (x east, y north, z up), deterministic for its seed.
struct Terrain
{
    double amplitude = 2.0; // largest departure from z = 0
    double scale = 40.0;    // size of the coarsest hill in metres
    std::uint32_t seed = 1;

    double height(double x, double y) const;
    // Bound of the slope |grad height|, for ray marching.
    double slopeBound() const;
    // First crossing of the ray with the surface at a distance in
    // (0, maxDistance); false when there is none.
    bool intersect(const Ray &ray, double maxDistance, double &distance) const;
};

} // namespace synthetic
