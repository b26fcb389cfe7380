#include "nurvo/cuda/voxel_grid_gpu.h"

#include "nurvo/View.h"
#include "nurvo/cuda/adaptive_range_image_integration_gpu.h"

#include <algorithm>
#include <iostream>

namespace nurvo::cuda {

VoxelGridGPU<VoxelDataGPU<10>>::VoxelGridGPU(int x, int y, int z, const float *origin, float voxel_size)
    : grid_size{x, y, z}, origin{origin[0], origin[1], origin[2]}, voxel_size(voxel_size),
      bins(std::size_t(x), std::size_t(y) * std::size_t(z)), p(std::size_t(x), std::size_t(y) * std::size_t(z)),
      u(std::size_t(x), std::size_t(y) * std::size_t(z))
{
}

void VoxelGridGPU<VoxelDataGPU<10>>::initializeMemory()
{
    bins.initializeMemory(true);
    p.initializeMemory(true);
    u.initializeMemory(true);
}

namespace {
template <class T, int C>
DeviceImage3D<T, C> view3D(const PitchMemory<T, C> &m, int rowsPerSlice)
{
    return {m.data.get(), static_cast<int>(m.pitch), rowsPerSlice};
}
} // namespace

VoxelGridView VoxelGridGPU<VoxelDataGPU<10>>::deviceView() const
{
    VoxelGridView view;
    std::copy(grid_size, grid_size + 3, view.grid_size);
    std::copy(origin, origin + 3, view.origin);
    view.voxel_size = voxel_size;
    view.data = {view3D(bins, grid_size[1]), view3D(p, grid_size[1]), view3D(u, grid_size[1])};
    return view;
}

float RangeImageIntegrationGPU::defaultDelta(const DenseVoxelGrid &grid)
{
    const int largest = std::max({grid.grid_size[0], grid.grid_size[1], grid.grid_size[2]});
    const float extent = float(largest) * grid.voxel_size;
    return float(0.01 * double(extent));
}

RangeImageIntegrationGPU::RangeImageIntegrationGPU(DenseVoxelGrid &grid)
    : RangeImageIntegrationGPU(grid, defaultDelta(grid))
{
}

RangeImageIntegrationGPU::RangeImageIntegrationGPU(DenseVoxelGrid &grid, float delta)
    : RangeImageIntegrationGPU(grid, delta, 3.f * delta)
{
}

RangeImageIntegrationGPU::RangeImageIntegrationGPU(DenseVoxelGrid &grid, float delta, float occlusion_depth)
    : grid(grid), delta(delta), occlusion_depth(occlusion_depth)
{
    initializeConstantMemory();
}

void RangeImageIntegrationGPU::initializeConstantMemory() { dense_kernels::uploadBinCenters(DenseBinCenters()); }

void RangeImageIntegrationGPU::integrate(const SrcCamera &view, const float *depth)
{
    PitchMemory<float, 1> buffer(std::size_t(view.width), std::size_t(view.height));
    buffer.initializeMemory(false);
    buffer.writeData(depth);
    dense_kernels::integrate(grid.deviceView(), view, buffer.deviceImage(), {delta, occlusion_depth});
}

void RangeImageIntegrationGPU::integrate(const SrcView &view) { integrate(srcCamera(view), view.depth.data()); }

namespace {
void printLaunch(const char *signature, const DenseVoxelGrid &grid)
{
    const int *n = grid.grid_size;
    std::cout << signature << std::endl;
    std::cout << "grid.grid_size:" << n[0] << ' ' << n[1] << ' ' << n[2] << std::endl;
    std::cout << "Db:32 32 1" << std::endl;
    std::cout << "Dg:" << (n[0] + 31) / 32 << ' ' << (n[1] + 31) / 32 << ' ' << n[2] << std::endl;
}
} // namespace

void RangeImageIntegrationGPU::initialize()
{
    printLaunch("void RangeImageIntegrationGPU::initialize()", grid);
    dense_kernels::initialize(grid.deviceView());
}

void RangeImageIntegrationGPU::initialize(const DenseVoxelGrid &coarse)
{
    printLaunch("void RangeImageIntegrationGPU::initialize(const VoxelGridGPU<VoxelDataGPU<> >&)", grid);
    dense_kernels::interpolate(grid.deviceView(), coarse.deviceView());
}

void RangeImageIntegrationGPU::optimize()
{
    printLaunch("void RangeImageIntegrationGPU::optimize()", grid);
    dense_kernels::optimize(grid.deviceView(), iterations, tau, {theta, lambda, empty_space_weight, epsilon});
}

} // namespace nurvo::cuda
