#include "tools/synthetic/Terrain.h"

#include "tools/synthetic/Noise.h"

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
    return 2.0 * std::abs(amplitude) * 1.5 * kOctaves * 0.5 / 0.875 / scale;
}

bool Terrain::intersect(const Ray &ray, double maxDistance, double &distance) const
{
    return marchHeightField(
        ray, maxDistance, [this](double x, double y) { return height(x, y); }, slopeBound(), std::abs(amplitude),
        distance);
}

} // namespace synthetic
