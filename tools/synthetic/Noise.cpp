#include "tools/synthetic/Noise.h"

#include <cmath>

namespace synthetic {

std::uint64_t Random::next()
{
    std::uint64_t z = (mState += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

double Random::uniform()
{
    return (next() >> 11) * (1.0 / 9007199254740992.0);
}

std::uint32_t Random::below(std::uint32_t count)
{
    return static_cast<std::uint32_t>((next() >> 32) * count >> 32);
}

double Random::normal()
{
    constexpr double kTwoPi = 6.283185307179586;
    const double u = 1.0 - uniform(); // (0, 1]
    const double v = uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(kTwoPi * v);
}

} // namespace synthetic
