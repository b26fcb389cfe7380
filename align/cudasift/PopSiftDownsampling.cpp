#include "align/cudasift/PopSiftDownsampling.h"

#include <algorithm>
#include <cmath>

namespace cudasift {

std::uint64_t popSiftFixedCost(const PopSiftPipelineShape &shape)
{
    const std::uint64_t f = std::uint64_t(shape.maxFeatures), o = std::uint64_t(shape.octaves);
    return 1148 * f + 4 * o + 32 * f * o;
}

double popSiftPyramidFactor(int octaves)
{
    double sum = 0.0, term = 1.0;
    for (int i = 0; i < octaves; ++i, term /= 4.0)
        sum += term;
    return sum;
}

float popSiftDownsampling(int width, int height, int maxWidth, int maxHeight, std::uint64_t totalMemory, int level,
                          const PopSiftPipelineShape &shape)
{
    if (width < 1 || height < 1)
        return 0.0f;
    float surface = 0.0f;
    if (maxWidth >= 1 && maxHeight >= 1) {
        const float w = float(std::log2(double(maxWidth) / double(width)));
        const float h = float(std::log2(double(maxHeight) / double(height)));
        surface = -std::min(w, h);
    }
    const std::uint64_t budget = (totalMemory / 5) * 4;
    const std::uint64_t fixed = popSiftFixedCost(shape);
    if (fixed >= budget)
        return std::max(surface, 0.0f);
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height) * 4;
    const long double factor =
        static_cast<long double>(popSiftPyramidFactor(shape.octaves)) * (3 * shape.levelsPerOctave + 8);
    const std::uint64_t need = pixels + std::uint64_t(factor * static_cast<long double>(pixels));
    const float memory = 0.5f * std::log2(float(need) / float(budget - fixed));
    const float floor = level == 3 ? -1.0f : 0.0f;
    return std::max({memory, surface, floor});
}

} // namespace cudasift
