#pragma once

#include "tools/synthetic/World.h"

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <vector>

namespace synthetic {

// One point of a surface with its exact outward normal and its albedo.
struct OrientedSample
{
    Eigen::Vector3d position;
    Eigen::Vector3d normal;
    std::array<std::uint8_t, 3> colour{};
};

// Samples the visible surfaces of the world over the rectangle [min, max]
// of x and y on grids of the given spacing: the ground (outside the boxes'
// footprints, normals from the height field's gradient), the boxes' roofs
// and their four walls, each with the albedo the renderer gives it there.
std::vector<OrientedSample> sampleWorld(const World &world, const Eigen::Vector2d &min, const Eigen::Vector2d &max,
                                        double spacing);

} // namespace synthetic
