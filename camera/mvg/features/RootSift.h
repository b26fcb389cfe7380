#pragma once

#include <array>

namespace mvg::features {

// Turns a raw SIFT histogram into the stored bytes. Each value is clamped at
// 0.2 (|v| + 2^-23); with rootSift, value v becomes 512 sqrt(v / (sum + 2^-23)),
// otherwise 512 v / |v| of the clamped vector. Bytes are truncated toward zero
// and saturate at 255 (a single dominant value would otherwise wrap).
std::array<unsigned char, 128> siftDescriptorBytes(const std::array<float, 128> &raw, bool rootSift);

} // namespace mvg::features
