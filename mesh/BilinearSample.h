#pragma once

#include <algorithm>
#include <array>
#include <cmath>

// Bilinear sample at (x, y), pixel centres on integers; neighbours outside
// the image are left out, a remaining weight of at most 0.2 gives 0.
template <int Channels, typename Get>
std::array<unsigned char, Channels> sampleBilinear(int width, int height, float x, float y, const Get &get)
{
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const float fx = x - fx0, fy = y - fy0;
    const int x0 = int(fx0), y0 = int(fy0);
    const float weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    const int dx[4] = {0, 1, 0, 1}, dy[4] = {0, 0, 1, 1};
    float sum[Channels] = {};
    float total = 0.0f;
    for (int k = 0; k < 4; ++k) {
        const int px = x0 + dx[k], py = y0 + dy[k];
        if (px < 0 || py < 0 || px >= width || py >= height)
            continue;
        const std::array<float, Channels> v = get(py, px);
        for (int c = 0; c < Channels; ++c)
            sum[c] += weights[k] * v[c];
        total += weights[k];
    }
    std::array<unsigned char, Channels> out{};
    if (total <= 0.2f)
        return out;
    for (int c = 0; c < Channels; ++c) {
        const float v = total == 1.0f ? sum[c] : sum[c] / total;
        out[c] = (unsigned char)std::floor(std::clamp(v, 0.0f, 255.0f) + 0.5f);
    }
    return out;
}
