// The pyramid of a build without CUDA: a single level needs no device, more fail as "no device".
#include "nurvo/cuda/CudaException.h"
#include "nurvo/cuda/cuda_depth_pyramid.h"

namespace nurvo::cuda {

void generateLevels(const DepthPyramid &pyramid)
{
    if (pyramid.levels > 1)
        NURVO_CUDA_CHECK("nurvo/cuda/cuda_depth_pyramid", kCudaErrorNoDevice);
}

} // namespace nurvo::cuda
