#pragma once

#include "nurvo/fusion/MortonCode.h"

#include <array>
#include <cstdint>
#include <tuple>

// Cube adjacency used by the surface extraction, in the numbering of CubeTables.h
// (faces 0 -z, 1 +z, 2 -y, 3 +y, 4 -x, 5 +x; the edges join the corners of edgeCorners).
namespace extractionTables {

// The three corners joined to each corner by a cube edge.
inline constexpr std::array<std::array<std::uint8_t, 3>, 8> cornerAdjacent = {{
    {1, 3, 4}, {0, 2, 5}, {1, 3, 6}, {0, 2, 7}, {0, 5, 7}, {1, 4, 6}, {2, 5, 7}, {3, 4, 6}}};
// The three faces touching each corner (z face, y face, x face).
inline constexpr std::array<std::array<std::uint8_t, 3>, 8> cornerFaces = {{
    {0, 2, 4}, {0, 2, 5}, {0, 3, 5}, {0, 3, 4}, {1, 2, 4}, {1, 2, 5}, {1, 3, 5}, {1, 3, 4}}};
// The two faces (fA, fB) meeting at each edge.
inline constexpr std::array<std::array<std::uint8_t, 2>, 12> edgeFaces = {{
    {2, 0}, {5, 0}, {3, 0}, {4, 0}, {4, 2}, {2, 5}, {5, 3}, {3, 4}, {1, 2}, {1, 5}, {1, 3}, {1, 4}}};
// The four edges of each face.
inline constexpr std::array<std::array<std::uint8_t, 4>, 6> faceEdges = {{
    {0, 3, 2, 1}, {8, 9, 10, 11}, {0, 5, 8, 4}, {2, 6, 10, 7}, {3, 7, 11, 4}, {1, 6, 9, 5}}};

// Which of the voxels sharing an edge or a corner handles it: the greatest of (level, then the
// three key words), so the finest voxel and among equals the largest code.
inline bool handledBefore(const MortonCode& a, const MortonCode& b) {
  return std::make_tuple(a.level, a.bits[0], a.bits[1], a.bits[2]) >
         std::make_tuple(b.level, b.bits[0], b.bits[1], b.bits[2]);
}

}  // namespace extractionTables
