#include "nurvo/cuda/CudaException.h"
#include "nurvo/cuda/cuda_depth_pyramid.h"

#include <cuda_runtime.h>

namespace nurvo::cuda {

namespace {
constexpr const char *kPath = "nurvo/cuda/cuda_depth_pyramid";
}

__global__ void GenerateLevel(ImageLevel source, ImageLevel destination)
{
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x < destination.width && y < destination.height)
        destination.set(x, y, reducedDepth(source, x, y));
}

void generateLevels(const DepthPyramid &pyramid)
{
    for (int k = 1; k < pyramid.levels; ++k) {
        ImageLevel source{pyramid.data + pyramid.offsets[k - 1], 0, 0};
        ImageLevel destination{pyramid.data + pyramid.offsets[k], 0, 0};
        pyramidLevelSize(pyramid.width, pyramid.height, k - 1, source.width, source.height);
        pyramidLevelSize(pyramid.width, pyramid.height, k, destination.width, destination.height);
        const dim3 grid((destination.width + 15) / 16, (destination.height + 15) / 16);
        GenerateLevel<<<grid, dim3(16, 16)>>>(source, destination);
        NURVO_CUDA_CHECK(kPath, cudaGetLastError());
        NURVO_CUDA_CHECK(kPath, cudaDeviceSynchronize());
    }
}

} // namespace nurvo::cuda
