#pragma once

#include "nurvo/cuda/adaptive_integration_voxel.h"

#include <algorithm>

// A camera at the origin looking down +z, focal f and principal point (cx, cy), w x h pixels.
inline nurvo::cuda::SrcCamera pinholeSrcCamera(float f, float cx, float cy, int w, int h)
{
    nurvo::cuda::SrcCamera c{};
    const float K[9] = {f, 0, 0, 0, f, 0, cx, cy, 1};
    const float Kinv[9] = {1 / f, 0, 0, 0, 1 / f, 0, -cx / f, -cy / f, 1};
    const float R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(K, K + 9, c.K);
    std::copy(Kinv, Kinv + 9, c.Kinv);
    std::copy(R, R + 9, c.R);
    c.width = w;
    c.height = h;
    return c;
}
