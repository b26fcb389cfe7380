#pragma once

#include "nurvo/fusion/MortonCode.h"

#include <cstdint>

// Eleven ray-vote accumulators of a voxel, kept in the voxel's neighbour slot storage while
// the votes of a part are collected.
struct NodeData {
  double values[11];
};

// The key and the face-major neighbour slots that head every voxel record.
struct VoxelCell {
  static constexpr std::uint32_t emptySlot = 0xFFFFFFFFu;

  MortonCode key;
  std::uint32_t neighbors[6][4];  // indices into the container's voxels, emptySlot when empty

  // The accumulators at the first 8-byte boundary inside `neighbors`; std::logic_error when
  // they cannot be placed there. Computing the connectivity overwrites them.
  NodeData& nodeData();
};

// One voxel of a loaded part: key, neighbour slots, then the integration payload T
// (VoxelData or VoxelDataTGV). A plain record, copied byte for byte.
template <typename T>
struct AdaptiveVoxelData : VoxelCell, T {};
