#pragma once

#include "nurvo/fusion/VoxelValues.h"

#include <Imath/half.h>

#include <cstdint>

// Payload of a voxel of the total generalised variation integration: VoxelData's fields with
// the second-order terms r and q between value and scale.
struct VoxelDataTGV {
  std::uint8_t bins[10];  // histogram counts, one per bin
  union {
    Imath::half p[3];             // dual variable of the gradient of value (x, y, z)
    std::uint16_t dualVertex[3];  // after the optimisation: the dual-contouring vertex
  };
  float value;       // solved signed value; the surface is its zero level set
  Imath::half r[3];  // auxiliary vector field of the second-order term
  Imath::half q[6];  // dual variable paired with r: a symmetric 3 x 3 tensor
  float scale;       // sampling radius in scene units; 0 means half the voxel's edge length

  // A zero-filled record with value, r and q copied in (p is not stored).
  VoxelValues values() const {
    VoxelValues out;
    out.u = value;
    for (int i = 0; i < 3; ++i) out.v[i] = r[i];
    for (int i = 0; i < 6; ++i) out.q[i] = q[i];
    return out;
  }
  // Overwrites value, r and q; bins, p and scale are kept.
  void setValues(const VoxelValues& in) {
    value = in.u;
    for (int i = 0; i < 3; ++i) r[i] = in.v[i];
    for (int i = 0; i < 6; ++i) q[i] = in.q[i];
  }
};
