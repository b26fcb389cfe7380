#include "tools/synthetic/Terrain.h"

#include "tools/synthetic/Noise.h"

#include <cmath>

namespace synthetic {

namespace {

constexpr int kOctaves = 3;

} // namespace

double Terrain::height(double x, double y) const
{
    if (amplitude == 0.0)
        return 0.0;
    return amplitude * (2.0 * fractalNoise(x, y, scale, kOctaves, seed) - 1.0);
}

double Terrain::slopeBound() const
{
    // Value noise with smoothstep weights changes by at most 1.5 per lattice
    // unit; octave i has weight 2^-(i+1) at frequency 2^i, normalised by 0.875.
    return 2.0 * amplitude * 1.5 * kOctaves * 0.5 / 0.875 / scale;
}

bool Terrain::intersect(const Ray &ray, double maxDistance, double &distance) const
{
    const Eigen::Vector3d &o = ray.origin;
    const Eigen::Vector3d &d = ray.direction;
    const double horizontal = std::hypot(d.x(), d.y());
    const double closing = slopeBound() * horizontal + std::max(-d.z(), 0.0);
    double t = 0.0;
    for (int iteration = 0; iteration < 100000 && t < maxDistance; ++iteration) {
        const Eigen::Vector3d p = o + t * d;
        const double gap = p.z() - height(p.x(), p.y());
        if (gap < 1e-9) {
            if (gap < -1e-6 && t == 0.0)
                return false; // the ray starts below the ground
            distance = t;
            return t > 0.0 && t < maxDistance;
        }
        if (p.z() > std::abs(amplitude) && d.z() >= 0.0)
            return false;
        if (closing <= 0.0)
            return false;
        t += gap / closing;
    }
    return false;
}

} // namespace synthetic
