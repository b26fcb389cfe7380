#pragma once

#include <array>
#include <cstdint>

// Selects the neighbour lists of a cell: 0 corners, edges and faces (26 neighbours), 1 edges
// and faces (18), 2 faces (6); a larger value selects none.
using NeighbourhoodKind = int;

using NeighbourOffset = std::array<std::int8_t, 3>;

// The neighbour offsets per kind; the entry order is fixed and indexed by the cube tables.
namespace neighbourOffsets {
inline constexpr std::array<NeighbourOffset, 8> corners = {{
    {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}};
inline constexpr std::array<NeighbourOffset, 12> edges = {{
    {0, -1, -1}, {1, 0, -1}, {0, 1, -1}, {-1, 0, -1}, {-1, -1, 0}, {1, -1, 0},
    {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {1, 0, 1}, {0, 1, 1}, {-1, 0, 1}}};
inline constexpr std::array<NeighbourOffset, 6> faces = {{
    {0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}}};

inline constexpr std::array<std::uint8_t, 3> counts = {8, 12, 6};

// Offset `entry` of list `kind` (0 corners, 1 edges, 2 faces).
constexpr const NeighbourOffset& offset(int kind, int entry) {
  return kind == 0 ? corners[entry] : kind == 1 ? edges[entry] : faces[entry];
}
}  // namespace neighbourOffsets
