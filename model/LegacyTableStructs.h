#pragma once

#include <cstdint>

// Structs of the legacy cloud and mesh tables, byte for byte.
namespace legacy {

struct FbVector3d
{
    double x, y, z;
};
static_assert(sizeof(FbVector3d) == 24, "origin struct is 24 bytes");

struct FbPoint
{
    float x, y, z;
    // Colour bytes in the point record's order: blue, green, red, alpha.
    std::uint8_t blue, green, red, alpha;
    std::uint32_t label;
};
static_assert(sizeof(FbPoint) == 20, "point struct is 20 bytes");

struct FbHistoryEntry
{
    std::int32_t offset, count;
};
static_assert(sizeof(FbHistoryEntry) == 8, "history struct is 8 bytes");

struct FbVector3f
{
    float x, y, z;
};
static_assert(sizeof(FbVector3f) == 12, "vector struct is 12 bytes");

struct FbTriangle
{
    std::uint32_t a, b, c;
};
static_assert(sizeof(FbTriangle) == 12, "triangle struct is 12 bytes");

struct FbUv
{
    float u, v;
};
static_assert(sizeof(FbUv) == 8, "uv struct is 8 bytes");

} // namespace legacy
