// The GPU solver of a build without CUDA: the input is checked as on the
// device road, then selecting the device fails as "no device".
#include "nurvo/cuda/NURVO_CUDA.h"

namespace nurvo::cuda {

bool NURVO_CUDA::run()
{
    const std::int32_t device = solverDevice(options);
    int width0 = 0, height0 = 0;
    workspace.refImageSize(width0, height0);
    checkSolverInput(options, width0, height0, workspace.size());
    static_cast<void>(device);
    NURVO_CUDA_CHECK("nurvo/cuda/cuda_nurvo", kCudaErrorNoDevice);
    return false;
}

} // namespace nurvo::cuda
