#pragma once

#include <cstdint>

// Deterministic hashing, random numbers and procedural noise: the same
// numbers on every machine and for every thread count.
namespace synthetic {

// Returns a well-mixed 32-bit hash of a lattice point and a seed.
std::uint32_t hash(std::int32_t x, std::int32_t y, std::uint32_t seed);
// Maps a hash to [0, 1).
double unit(std::uint32_t h);
// Smooth value noise in [0, 1] on the unit lattice.
double valueNoise(double x, double y, std::uint32_t seed);
// Fractal noise in [0, 1]; scale is the size of the coarsest feature.
double fractalNoise(double x, double y, double scale, int octaves, std::uint32_t seed);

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
