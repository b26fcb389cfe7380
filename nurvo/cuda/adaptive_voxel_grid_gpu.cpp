#include "nurvo/cuda/adaptive_voxel_grid_gpu.h"

namespace nurvo::cuda {

namespace {
constexpr const char *kPath = "adaptive_voxel_grid_gpu";
}

AdaptiveVoxelDataGPU<10>::AdaptiveVoxelDataGPU(std::uint32_t capacity)
    : capacity(capacity), voxel_coordinates(capacity, 1), voxel_levels(capacity, 1),
      voxel_neighbors(capacity, 6), voxel_bins(capacity, 1), voxel_scales(capacity, 1), voxel_values(capacity, 1),
      voxel_p(capacity, 1), voxel_r(capacity, 1), voxel_q(capacity, 1), voxel_values_bar(capacity, 1),
      voxel_r_bar(capacity, 1)
{
}

void AdaptiveVoxelDataGPU<10>::initialize()
{
    voxel_coordinates.initializeMemory(true);
    voxel_levels.initializeMemory(true);
    voxel_neighbors.initializeMemory(true);
    voxel_bins.initializeMemory(true);
    voxel_scales.initializeMemory(true);
    voxel_values.initializeMemory(true);
    voxel_p.initializeMemory(true);
    voxel_r.initializeMemory(true);
    voxel_q.initializeMemory(true);
    voxel_values_bar.initializeMemory(true);
    voxel_r_bar.initializeMemory(true);
    adaptive_runtime::checkLastError(kPath, "initialize", __LINE__);
    adaptive_runtime::synchronize(kPath, "initialize", __LINE__);
}

} // namespace nurvo::cuda
