#pragma once

#include "nurvo/cuda/adaptive_integration_voxel.h"
#include "nurvo/cuda/cuda_memory.h"

#include <cstdint>

template <typename R>
class ConnectivityEnhancedLinearOctree;
template <typename T>
struct AdaptiveVoxelData;
struct VoxelDataTGV;

// The device copy of one loaded octree part: one pitched image per voxel field,
// column i = voxel i, channels stacked as planes of `height` rows.
namespace nurvo::cuda {

template <int Bins>
class AdaptiveVoxelDataGPU;

template <>
class AdaptiveVoxelDataGPU<10>
{
public:
    // Bit k selects image k for upload or download.
    struct Transfer
    {
        enum : unsigned {
            Coordinates = 1,
            Levels = 2,
            Neighbors = 4,
            Scales = 16,
            Values = 32,
            P = 64,
            R = 128,
            Q = 256,
        };
    };

    // Every image gets capacity columns, its rows and channels; nothing is allocated.
    explicit AdaptiveVoxelDataGPU(std::uint32_t capacity);

    // Allocates the eleven images zero-filled on the current device, then checks the device.
    void initialize();

    // adaptive_voxel_grid_gpu_transfer.h: the selected fields of the octree's voxels.
    template <unsigned T, class Octree>
    void upload(const Octree &octree);
    template <unsigned T, class Octree>
    void download(Octree &octree);
    // The ray votes of the set-A voxels (their NodeData, as floats) into rows 11 to 21 of the
    // neighbour table's memory. std::runtime_error "uploadRayVotes: octree larger than GPU
    // allocation" and "uploadRayVotes: voxel_neighbors is not initialized"; sets setASize first.
    void uploadRayVotes(const ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<VoxelDataTGV>> &octree);

    std::int32_t device = -1;
    std::uint32_t capacity;
    std::uint32_t setASize = 0;
    float cubeSize = 1.f;
    float cubeOrigin[3] = {0.f, 0.f, 0.f};

    PitchMemory<std::int32_t, 3> voxel_coordinates;
    PitchMemory<std::uint8_t, 1> voxel_levels;
    PitchMemory<std::int32_t, 4> voxel_neighbors; // 6 rows: face f, slot s; before the table, the vote scratch
    PitchMemory<std::uint8_t, 10> voxel_bins;
    PitchMemory<float, 1> voxel_scales;
    PitchMemory<float, 1> voxel_values;
    PitchMemory<HalfBits, 3> voxel_p;
    PitchMemory<HalfBits, 3> voxel_r;
    PitchMemory<HalfBits, 6> voxel_q;
    PitchMemory<float, 1> voxel_values_bar;
    PitchMemory<HalfBits, 3> voxel_r_bar;
};

// The device runtime calls of the GPU integration (checked; none in a build without CUDA).
namespace adaptive_runtime {
void setDevice(int device, const char *path, const char *function, int line);
void synchronize(const char *path, const char *function, int line);
void checkLastError(const char *path, const char *function, int line);
} // namespace adaptive_runtime

} // namespace nurvo::cuda
