#pragma once

#include <Imath/half.h>

#include <cstdint>

// The optimisation values of a voxel as value files store them: 24 bytes, the last two zero.
struct VoxelValues {
  float u = 0.f;
  Imath::half v[3] = {};
  Imath::half q[6] = {};
  std::uint16_t zero = 0;
};

static_assert(sizeof(VoxelValues) == 24, "VoxelValues must be a 24-byte record");
