// The dense grid kernels of a build without CUDA: every launch fails as "no device".
#include "nurvo/cuda/voxel_grid_gpu.h"

namespace nurvo::cuda::dense_kernels {

namespace {
constexpr const char *kPath = "voxel_grid_gpu";
}

void uploadBinCenters(const DenseBinCenters &)
{
    checkCuda(kCudaErrorNoDevice, kPath, "initializeConstantMemory", __LINE__);
}
void integrate(const VoxelGridView &, const SrcCamera &, DeviceImage<float, 1>, DenseVote)
{
    checkCuda(kCudaErrorNoDevice, kPath, "integrate", __LINE__);
}
void initialize(const VoxelGridView &) { checkCuda(kCudaErrorNoDevice, kPath, "initialize", __LINE__); }
void interpolate(const VoxelGridView &, const VoxelGridView &)
{
    checkCuda(kCudaErrorNoDevice, kPath, "initialize", __LINE__);
}
void optimize(const VoxelGridView &, std::uint64_t, float, DenseUStep)
{
    checkCuda(kCudaErrorNoDevice, kPath, "optimize", __LINE__);
}

} // namespace nurvo::cuda::dense_kernels
