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

// Marches a ray to a height field z = height(x, y) whose top is below top
// (sphere tracing on the vertical gap, then secant steps near the surface).
// slopeWithin(x, y, radius) bounds |grad height| within radius of (x, y);
// lowSlope is the smallest bound it ever returns.
template <class Height, class Slope>
bool marchHeightField(const Ray &ray, double maxDistance, const Height &height, const Slope &slopeWithin,
                      double lowSlope, double top, double &distance)
{
    const Eigen::Vector3d &o = ray.origin;
    const Eigen::Vector3d &d = ray.direction;
    const double horizontal = std::hypot(d.x(), d.y());
    const double descent = std::max(-d.z(), 0.0);
    const auto gapAt = [&](double t) {
        const Eigen::Vector3d p = o + t * d;
        return p.z() - height(p.x(), p.y());
    };
    double t = 0.0;
    // Nothing to hit above the top: start there.
    if (o.z() > top) {
        if (d.z() >= 0.0)
            return false;
        t = (o.z() - top) / -d.z();
    }
    double previousT = 0.0;
    double previousGap = 0.0;
    bool hasPrevious = false;
    for (int iteration = 0; iteration < 100000 && t < maxDistance; ++iteration) {
        const double gap = gapAt(t);
        if (gap < 1e-9) {
            if (t == 0.0 || (!hasPrevious && gap < -1e-6))
                return false; // the ray starts on or below the ground
            distance = t;
            return t < maxDistance;
        }
        if (gap < 1e-2 && hasPrevious) {
            // Close to the surface: secant steps converge much faster than
            // the safe steps; keep the result only when it converged beyond
            // the last safe point.
            double a = previousT, ga = previousGap, b = t, gb = gap;
            for (int k = 0; k < 20 && std::abs(gb) > 1e-9 && gb != ga; ++k) {
                const double c = b - gb * (b - a) / (gb - ga);
                a = b;
                ga = gb;
                b = c;
                gb = gapAt(b);
            }
            if (std::abs(gb) <= 1e-9 && b >= previousT) {
                distance = b;
                return b < maxDistance;
            }
        }
        if (o.z() + t * d.z() > top && d.z() >= 0.0)
            return false;
        // A long step where the ground is known to be gentle, else a short one.
        const Eigen::Vector3d p = o + t * d;
        double closing = lowSlope * horizontal + descent;
        if (closing <= 0.0)
            return false;
        const double slope = slopeWithin(p.x(), p.y(), gap / closing * horizontal);
        if (slope > lowSlope)
            closing = slope * horizontal + descent;
        previousT = t;
        previousGap = gap;
        hasPrevious = true;
        t += gap / closing;
    }
    return false;
}

} // namespace synthetic
