#pragma once

#include "nurvo/Point.h"

#include <cstdint>

// The 25-byte packed point of the octree's cell files: position, view index,
// the normal as two half-precision angles in degrees (see HalfAngles.h), the
// scale in half precision and the colour. Stored little-endian, no padding.
#pragma pack(push, 1)
struct CompressedPoint
{
    float x = 0.f;
    float y = 0.f;
    float z = 0.f;
    std::int32_t viewIndex = -1;
    // Raw half-precision bits.
    std::uint16_t normalA = 0;
    std::uint16_t normalB = 0;
    std::uint16_t scale = 0;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};
#pragma pack(pop)

static_assert(sizeof(CompressedPoint) == 25, "CompressedPoint must stay a packed 25-byte record");

// Packs a point whose normal is a world-frame unit vector (halves round to
// nearest even; overflow becomes infinity, NaN stays NaN).
CompressedPoint compressPoint(const Point &point);
// Expands a packed record; the normal is decoded from its two angles.
Point expandPoint(const CompressedPoint &point);
