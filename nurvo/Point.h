#pragma once

#include <cstdint>

// The expanded point record passed between the point stages of the library.
struct Point
{
    // x, y, z in workspace coordinates.
    float position[3] = {0.f, 0.f, 0.f};
    // Unit normal in world directions.
    float normal[3] = {0.f, 0.f, 0.f};
    // Size of the surface patch one pixel covers at this point.
    float scale = 0.f;
    // -1 for fused-from-maps and cell-file points, 0 for fused points.
    std::int32_t viewIndex = -1;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};
