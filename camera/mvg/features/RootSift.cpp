#include "camera/mvg/features/RootSift.h"

#include <algorithm>
#include <cmath>

namespace mvg::features {

std::array<unsigned char, 128> siftDescriptorBytes(const std::array<float, 128> &raw, bool rootSift)
{
    const float eps = std::ldexp(1.0f, -23);
    float norm = 0.0f;
    for (float v : raw)
        norm += v * v;
    norm = std::sqrt(norm);
    const float limit = 0.2f * (norm + eps);

    std::array<float, 128> clamped;
    float sum = 0.0f;
    float sumSquares = 0.0f;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        clamped[i] = std::min(std::max(raw[i], 0.0f), limit);
        sum += clamped[i];
        sumSquares += clamped[i] * clamped[i];
    }
    const float clampedNorm = std::sqrt(sumSquares) + eps;

    std::array<unsigned char, 128> bytes;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const float value = rootSift ? 512.0f * std::sqrt(clamped[i] / (sum + eps)) : 512.0f * clamped[i] / clampedNorm;
        bytes[i] = static_cast<unsigned char>(std::min(value, 255.0f));
    }
    return bytes;
}

} // namespace mvg::features
