#pragma once

#include "nurvo/fusion/NeighbourOffsets.h"

#include <array>
#include <cstdint>

// Fixed cube geometry indexed like the neighbour offset lists (0 corners, 1 edges, 2 faces).
namespace cubeTables {

template <std::size_t N>
constexpr std::array<std::uint8_t, N> iota() {
  std::array<std::uint8_t, N> a{};
  for (std::size_t i = 0; i < N; ++i) a[i] = static_cast<std::uint8_t>(i);
  return a;
}

inline constexpr std::array<std::uint8_t, 8> cornerIndices = iota<8>();
inline constexpr std::array<std::uint8_t, 12> edgeIndices = iota<12>();
inline constexpr std::array<std::uint8_t, 6> faceIndices = iota<6>();

}  // namespace cubeTables

using Position3f = std::array<float, 3>;

// Entry numbers of each kind in ascending order.
inline constexpr std::array<const std::uint8_t*, 3> neighbourIndices = {
    cubeTables::cornerIndices.data(), cubeTables::edgeIndices.data(), cubeTables::faceIndices.data()};

// The entry whose offset is the negated offset, per kind.
inline constexpr std::array<std::uint8_t, 8> oppositeCorner = {6, 7, 4, 5, 2, 3, 0, 1};
inline constexpr std::array<std::uint8_t, 12> oppositeEdge = {10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1};
inline constexpr std::array<std::uint8_t, 6> oppositeFace = {1, 0, 3, 2, 5, 4};
inline constexpr std::array<const std::uint8_t*, 3> oppositeNeighbour = {
    oppositeCorner.data(), oppositeEdge.data(), oppositeFace.data()};

// Positions in the unit cell, (offset + 1) / 2 per component.
inline constexpr std::array<Position3f, 8> cornerPositions = {{
    {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};
inline constexpr std::array<Position3f, 12> edgeMidpoints = {{
    {0.5f, 0, 0}, {1, 0.5f, 0}, {0.5f, 1, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}, {1, 0, 0.5f},
    {1, 1, 0.5f}, {0, 1, 0.5f}, {0.5f, 0, 1}, {1, 0.5f, 1}, {0.5f, 1, 1}, {0, 0.5f, 1}}};
inline constexpr std::array<Position3f, 6> faceCentres = {{
    {0.5f, 0.5f, 0}, {0.5f, 0.5f, 1}, {0.5f, 0, 0.5f}, {0.5f, 1, 0.5f}, {0, 0.5f, 0.5f}, {1, 0.5f, 0.5f}}};

// Corner offsets scaled by the single-precision constant 0.57735 (not the float of 1/sqrt(3)).
inline constexpr float cornerDirectionMagnitude = 0.57735f;
inline constexpr std::array<Position3f, 8> cornerDirections = [] {
  std::array<Position3f, 8> d{};
  for (std::size_t c = 0; c < 8; ++c)
    for (std::size_t a = 0; a < 3; ++a)
      d[c][a] = neighbourOffsets::corners[c][a] < 0 ? -cornerDirectionMagnitude : cornerDirectionMagnitude;
  return d;
}();

// The split of a cell into six positively oriented tetrahedra sharing the diagonal 3-5.
inline constexpr std::array<std::array<std::uint8_t, 4>, 6> cubeTetrahedra = {{
    {0, 1, 3, 5}, {1, 2, 3, 5}, {0, 3, 4, 5}, {2, 3, 5, 6}, {3, 4, 5, 7}, {3, 5, 6, 7}}};

// The axis normal to each face (0 x, 1 y, 2 z); the opposite of face f is f ^ 1.
inline constexpr std::array<std::uint8_t, 6> faceAxis = {2, 2, 1, 1, 0, 0};
// The four corners of each face.
inline constexpr std::array<std::array<std::uint8_t, 4>, 6> faceCorners = {{
    {0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}}};
// The corners (first, second) that each edge joins.
inline constexpr std::array<std::array<std::uint8_t, 2>, 12> edgeCorners = {{
    {0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5}, {2, 6}, {3, 7}, {4, 5}, {5, 6}, {6, 7}, {7, 4}}};
