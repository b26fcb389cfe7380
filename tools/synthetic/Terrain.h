#pragma once

#include "tools/synthetic/Pose.h"

#include <cmath>
#include <cstdint>

namespace synthetic {

// Anything rays can hit: the first crossing at a distance in (0, maxDistance).
class Surface
{
public:
    virtual ~Surface() = default;
    virtual bool intersect(const Ray &ray, double maxDistance, double &distance) const = 0;
};

// Smooth rolling hills z = height(x, y) in metres over the world frame
// (x east, y north, z up), deterministic for its seed. Amplitude 0 is the
// plane z = 0.
struct Terrain : Surface
{
    double amplitude = 2.0; // largest departure from z = 0
    double scale = 40.0;    // size of the coarsest hill in metres
    std::uint32_t seed = 1;

    Terrain() = default;
    Terrain(double amplitude_, double scale_, std::uint32_t seed_) : amplitude(amplitude_), scale(scale_), seed(seed_) {}

    double height(double x, double y) const;
    // Bound of the slope |grad height|, for ray marching.
    double slopeBound() const;
    bool intersect(const Ray &ray, double maxDistance, double &distance) const override;
};

// Marches a ray to a height field z = height(x, y) whose slope is at most
// slope and whose top is below top (sphere tracing on the vertical gap).
template <class Height>
bool marchHeightField(const Ray &ray, double maxDistance, const Height &height, double slope, double top,
                      double &distance)
{
    const Eigen::Vector3d &o = ray.origin;
    const Eigen::Vector3d &d = ray.direction;
    const double closing = slope * std::hypot(d.x(), d.y()) + std::max(-d.z(), 0.0);
    const auto gapAt = [&](double t) {
        const Eigen::Vector3d p = o + t * d;
        return p.z() - height(p.x(), p.y());
    };
    double t = 0.0;
    double previousT = 0.0;
    double previousGap = 0.0;
    for (int iteration = 0; iteration < 100000 && t < maxDistance; ++iteration) {
        const double gap = gapAt(t);
        if (gap < 1e-9) {
            if (t == 0.0)
                return false; // the ray starts on or below the ground
            distance = t;
            return t < maxDistance;
        }
        if (gap < 1e-2 && iteration > 0) {
            // Close to the surface: secant steps converge much faster than
            // the safe steps; keep the root bracketed by the last safe point.
            double a = previousT, ga = previousGap, b = t, gb = gap;
            for (int k = 0; k < 20 && std::abs(gb) > 1e-9; ++k) {
                const double c = gb != ga ? b - gb * (b - a) / (gb - ga) : b + gb / closing;
                a = b;
                ga = gb;
                b = c;
                gb = gapAt(b);
            }
            if (std::abs(gb) <= 1e-9 && b > 0.0 && b >= previousT) {
                distance = b;
                return b < maxDistance;
            }
        }
        if ((o.z() + t * d.z() > top && d.z() >= 0.0) || closing <= 0.0)
            return false;
        previousT = t;
        previousGap = gap;
        t += gap / closing;
    }
    return false;
}

} // namespace synthetic
