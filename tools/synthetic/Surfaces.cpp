#include "tools/synthetic/Surfaces.h"

#include "tools/synthetic/Noise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace synthetic {

namespace {

// Scattered round patches (stones, bushes) on a 2 m grid: strong, distinct corners.
bool patch(double x, double y, Colour &colour)
{
    constexpr double cell = 2.0;
    const auto cx = static_cast<std::int32_t>(std::floor(x / cell));
    const auto cy = static_cast<std::int32_t>(std::floor(y / cell));
    const std::uint32_t h = hash(cx, cy, 77);
    if (unit(h) > 0.45)
        return false;
    const double radius = 0.15 + 0.55 * unit(hash(cx, cy, 78));
    const double px = (cx + 0.5) * cell + (unit(hash(cx, cy, 79)) - 0.5) * (cell - 2.0 * radius);
    const double py = (cy + 0.5) * cell + (unit(hash(cx, cy, 80)) - 0.5) * (cell - 2.0 * radius);
    if (std::hypot(x - px, y - py) > radius)
        return false;
    const double shade = unit(hash(cx, cy, 81));
    colour = shade < 0.5 ? Colour(0.15 + shade, 0.30 + 0.5 * shade, 0.10) : Colour(0.55 + 0.4 * (shade - 0.5), 0.55, 0.52);
    return true;
}

} // namespace

Colour groundColour(double x, double y)
{
    Colour colour;
    if (patch(x, y, colour))
        return colour;
    const double field = fractalNoise(x, y, 9.0, 5, 1);
    const double detail = fractalNoise(x, y, 0.6, 3, 11);
    const Colour grass(0.30, 0.50, 0.18);
    const Colour soil(0.55, 0.42, 0.28);
    colour = grass + (soil - grass) * std::clamp((field - 0.35) * 3.0, 0.0, 1.0);
    // A gravel road crossing the site.
    if (std::abs(y - 0.3 * x - 3.0) < 1.6)
        colour = Colour(0.62, 0.60, 0.56);
    return colour * (0.75 + 0.5 * detail);
}

Colour boxColour(const Box &box, const Eigen::Vector3d &point, const Eigen::Vector3d &normal)
{
    if (normal.z() > 0.5) {
        const double tiles = std::fmod(std::abs(point.y() - box.min.y()), 0.8) < 0.08 ? 0.7 : 1.0;
        return box.roof * tiles * (0.8 + 0.4 * fractalNoise(point.x(), point.y(), 1.5, 3, 21));
    }
    // Walls with a grid of windows.
    const double along = std::abs(normal.x()) > 0.5 ? point.y() : point.x();
    const bool window = std::fmod(std::abs(along) + 0.3, 2.0) < 0.9 && std::fmod(point.z(), 2.5) > 1.0 &&
                        std::fmod(point.z(), 2.5) < 2.0;
    if (window)
        return Colour(0.15, 0.18, 0.25);
    return box.wall * (0.85 + 0.3 * fractalNoise(along, point.z(), 1.0, 2, 31));
}

bool intersectBox(const Box &box, const Eigen::Vector3d &origin, const Eigen::Vector3d &direction, double limit,
                  double &distance, Eigen::Vector3d &normal)
{
    double near = 0.0;
    double far = std::numeric_limits<double>::infinity();
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(direction[i]) < 1e-12) {
            if (origin[i] < box.min[i] || origin[i] > box.max[i])
                return false;
            continue;
        }
        double t0 = (box.min[i] - origin[i]) / direction[i];
        double t1 = (box.max[i] - origin[i]) / direction[i];
        if (t0 > t1)
            std::swap(t0, t1);
        if (t0 > near) {
            near = t0;
            axis = i;
        }
        far = std::min(far, t1);
        if (near > far)
            return false;
    }
    if (axis < 0 || near >= limit)
        return false;
    distance = near;
    normal = Eigen::Vector3d::Zero();
    normal[axis] = direction[axis] > 0 ? -1.0 : 1.0;
    return true;
}

std::array<std::uint8_t, 3> albedoBytes(const Colour &c)
{
    const auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return {byte(c.x()), byte(c.y()), byte(c.z())};
}

} // namespace synthetic
