#pragma once

#include <Eigen/Core>

#include <array>
#include <cstdint>

// Surface materials shared by the sample flight and the synthetic scenes.
namespace synthetic {

using Colour = Eigen::Vector3d; // linear r, g, b in [0, 1]

// An axis-aligned block (a building) with its roof and wall colours.
struct Box
{
    Eigen::Vector3d min;
    Eigen::Vector3d max;
    Colour roof;
    Colour wall;
};

// Albedo of the textured ground at (x, y): grass and soil at metre scales,
// scattered round patches (stones, bushes) with distinct corners, and a
// gravel road.
Colour groundColour(double x, double y);
// Albedo of a box face at a point: tiled roofs, walls with windows.
Colour boxColour(const Box &box, const Eigen::Vector3d &point, const Eigen::Vector3d &normal);
// Where the ray enters the box, when that is nearer than limit and the
// origin is outside: distance and the face's outward normal.
bool intersectBox(const Box &box, const Eigen::Vector3d &origin, const Eigen::Vector3d &direction, double limit,
                  double &distance, Eigen::Vector3d &normal);

// A colour as 8-bit r, g, b.
std::array<std::uint8_t, 3> albedoBytes(const Colour &colour);

} // namespace synthetic
