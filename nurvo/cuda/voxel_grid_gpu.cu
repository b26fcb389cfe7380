#include "nurvo/cuda/voxel_grid_gpu.h"

#include <cuda_runtime.h>

#include <cstdio>

namespace nurvo::cuda {

namespace {

constexpr const char *kPath = "voxel_grid_gpu";

__constant__ float bin_centers[10];

__device__ DenseBinCenters deviceCenters()
{
    DenseBinCenters k;
    for (int b = 0; b < 10; ++b)
        k.c[b] = bin_centers[b];
    return k;
}

} // namespace

// The voxel of this thread: 32 x 32 blocks tiling x and y, one block layer per z.
#define DENSE_VOXEL(grid)                                  \
    const int x = blockIdx.x * blockDim.x + threadIdx.x;  \
    const int y = blockIdx.y * blockDim.y + threadIdx.y;  \
    const int z = blockIdx.z;                             \
    if (!(grid).isVoxelValid(x, y, z))                    \
        return;

__global__ void Integrate(VoxelGridView grid, DeviceImage<float, 1> depth, SrcCamera camera, DenseVote vote)
{
    DENSE_VOXEL(grid)
    integrateDenseVoxel(grid, camera, depth, vote, x, y, z);
}

__global__ void Initialize(VoxelGridView grid)
{
    DENSE_VOXEL(grid)
    initializeDenseVoxel(grid, deviceCenters(), x, y, z);
}

template <int Bins>
__global__ void Interpolate(VoxelGridView destination, VoxelGridView source)
{
    DENSE_VOXEL(destination)
    interpolateDenseVoxel(destination, source, x, y, z);
}

__global__ void PrintBinCenters()
{
    if (blockIdx.x == 0 && blockIdx.y == 0 && blockIdx.z == 0 && threadIdx.x == 0 && threadIdx.y == 0 &&
        threadIdx.z == 0) {
        printf("bin_centers: ");
        for (int b = 0; b < 10; ++b)
            printf("%f ", double(bin_centers[b]));
        printf("\n");
    }
}

__global__ void UpdateP(VoxelGridView grid, float tau, float theta)
{
    DENSE_VOXEL(grid)
    updateDenseP(grid, tau, theta, x, y, z);
}

__global__ void UpdateU(VoxelGridView grid, DenseUStep s)
{
    DENSE_VOXEL(grid)
    updateDenseU(grid, deviceCenters(), s, x, y, z);
}

namespace {

dim3 blocksOf(const VoxelGridView &grid)
{
    return dim3((grid.grid_size[0] + 31) / 32, (grid.grid_size[1] + 31) / 32, grid.grid_size[2]);
}

const dim3 kBlock(32, 32, 1);

} // namespace

namespace dense_kernels {

void uploadBinCenters(const DenseBinCenters &centers)
{
    checkCuda(cudaMemcpyToSymbol(bin_centers, centers.c, sizeof centers.c), kPath, "initializeConstantMemory",
              __LINE__);
}

void integrate(const VoxelGridView &grid, const SrcCamera &camera, DeviceImage<float, 1> depth, DenseVote vote)
{
    Integrate<<<blocksOf(grid), kBlock>>>(grid, depth, camera, vote);
    checkCuda(cudaGetLastError(), kPath, "integrate", __LINE__);
    checkCuda(cudaDeviceSynchronize(), kPath, "integrate", __LINE__);
}

void initialize(const VoxelGridView &grid)
{
    Initialize<<<blocksOf(grid), kBlock>>>(grid);
    checkCuda(cudaGetLastError(), kPath, "initialize", __LINE__);
    checkCuda(cudaDeviceSynchronize(), kPath, "initialize", __LINE__);
}

void interpolate(const VoxelGridView &destination, const VoxelGridView &source)
{
    Interpolate<10><<<blocksOf(destination), kBlock>>>(destination, source);
    checkCuda(cudaGetLastError(), kPath, "initialize", __LINE__);
    checkCuda(cudaDeviceSynchronize(), kPath, "initialize", __LINE__);
}

void optimize(const VoxelGridView &grid, std::uint64_t iterations, float tau, DenseUStep s)
{
    PrintBinCenters<<<1, 1>>>();
    checkCuda(cudaGetLastError(), kPath, "optimize", __LINE__);
    for (std::uint64_t it = 0; it < iterations; ++it) {
        UpdateP<<<blocksOf(grid), kBlock>>>(grid, tau, s.theta);
        checkCuda(cudaGetLastError(), kPath, "optimize", __LINE__);
        UpdateU<<<blocksOf(grid), kBlock>>>(grid, s);
        checkCuda(cudaGetLastError(), kPath, "optimize", __LINE__);
    }
    checkCuda(cudaDeviceSynchronize(), kPath, "optimize", __LINE__);
}

} // namespace dense_kernels

} // namespace nurvo::cuda
