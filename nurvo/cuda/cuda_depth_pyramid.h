#pragma once

#include "nurvo/HostDevice.h"

#include <cmath>

// Halved levels of a depth map in device memory, each a masked Gaussian
// reduction of the level above; a depth of 0 means none.
namespace nurvo::cuda {

// One dense level: element (x, y) at y * width + x.
struct ImageLevel
{
    float *data = nullptr;
    int width = 0;
    int height = 0;

    NURVO_HD float get(int x, int y) const { return data[y * width + x]; }
    NURVO_HD void set(int x, int y, float value) const { data[y * width + x] = value; }
};

constexpr int kMaxPyramidLevels = 16;

// The levels, back to back in one device buffer; offsets[k] indexes level k's first float.
struct DepthPyramid
{
    int levels = 0;
    float *data = nullptr;
    int width = 0;
    int height = 0;
    int offsets[kMaxPyramidLevels] = {};
};

// Level k of a W0 x H0 pyramid: (W0 >> k) x (H0 >> k), both sides 0 when either is.
NURVO_HD void pyramidLevelSize(int width0, int height0, int k, int &width, int &height)
{
    width = width0 >> k;
    height = height0 >> k;
    if (width == 0 || height == 0)
        width = height = 0;
}

// Destination pixel (x, y): the Gaussian (sigma 1) average of the non-zero taps
// of the 11 x 11 window centred on (2x + 1, 2y + 1), weights taken at distances
// from (2x + 0.5, 2y + 0.5); 0 unless the valid taps carry more than half of
// the in-bounds weight.
NURVO_HD float reducedDepth(const ImageLevel &source, int x, int y)
{
    const float px = 2.f * x + 0.5f, py = 2.f * y + 0.5f;
    float total = 0.f, valid = 0.f, sum = 0.f;
    for (int j = -5; j <= 5; ++j) {
        const int ty = 2 * y + 1 + j;
        if (ty < 0 || ty >= source.height)
            continue;
        for (int i = -5; i <= 5; ++i) {
            const int tx = 2 * x + 1 + i;
            if (tx < 0 || tx >= source.width)
                continue;
            const float dx = tx - px, dy = ty - py;
            const float w = expf(-(dx * dx + dy * dy) / 2.f);
            total += w;
            const float v = source.get(tx, ty);
            if (v != 0.f) {
                sum += w * v;
                valid += w;
            }
        }
    }
    return valid > 0.5f * total && valid > 0.f ? sum / valid : 0.f;
}

// Fills levels 1 to levels - 1 from level 0, one level after another; throws
// CudaException when a launch or the device fails (the rest stay as they were).
void generateLevels(const DepthPyramid &pyramid);

} // namespace nurvo::cuda
