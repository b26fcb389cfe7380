#pragma once

#include <cmath>
#include <cstdint>

// Deterministic hashing, random numbers and procedural noise: the same
// numbers on every machine and for every thread count. The noise functions
// are inline: the renderer calls them millions of times per image.
namespace synthetic {

// Returns a well-mixed 32-bit hash of a lattice point and a seed.
inline std::uint32_t hash(std::int32_t x, std::int32_t y, std::uint32_t seed)
{
    std::uint32_t h = seed * 0x9e3779b9u ^ static_cast<std::uint32_t>(x) * 0x85ebca6bu ^
                      static_cast<std::uint32_t>(y) * 0xc2b2ae35u;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// Maps a hash to [0, 1).
inline double unit(std::uint32_t h)
{
    return (h & 0xffffffu) / double(0x1000000);
}

// Smooth value noise in [0, 1] on the unit lattice.
inline double valueNoise(double x, double y, std::uint32_t seed)
{
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const auto ix = static_cast<std::int32_t>(fx);
    const auto iy = static_cast<std::int32_t>(fy);
    const double tx = x - fx;
    const double ty = y - fy;
    const double sx = tx * tx * (3.0 - 2.0 * tx);
    const double sy = ty * ty * (3.0 - 2.0 * ty);
    const double a = unit(hash(ix, iy, seed));
    const double b = unit(hash(ix + 1, iy, seed));
    const double c = unit(hash(ix, iy + 1, seed));
    const double d = unit(hash(ix + 1, iy + 1, seed));
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Fractal noise in [0, 1]; scale is the size of the coarsest feature.
inline double fractalNoise(double x, double y, double scale, int octaves, std::uint32_t seed)
{
    double sum = 0.0;
    double weight = 0.5;
    double total = 0.0;
    double frequency = 1.0 / scale;
    for (int i = 0; i < octaves; ++i) {
        sum += weight * valueNoise(x * frequency, y * frequency, seed + i);
        total += weight;
        weight *= 0.5;
        frequency *= 2.0;
    }
    return sum / total;
}

// A small random generator (splitmix64) with its own uniform and normal
// draws, so a seed gives the same sequence with every standard library.
class Random
{
public:
    explicit Random(std::uint64_t seed) : mState(seed) {}
    std::uint64_t next();
    // Uniform in [0, 1).
    double uniform();
    // Uniform in [low, high).
    double uniform(double low, double high) { return low + (high - low) * uniform(); }
    // Uniform integer in [0, count); count > 0.
    std::uint32_t below(std::uint32_t count);
    // Standard normal (Box-Muller).
    double normal();
    double normal(double sigma) { return sigma * normal(); }

private:
    std::uint64_t mState;
};

} // namespace synthetic
