#include "nurvo/cuda/CudaException.h"

#include <iostream>

#ifdef KORVENDA_HAVE_CUDA
#include <cuda_runtime_api.h>
#endif

namespace nurvo::cuda {

namespace {

std::string describe(int code)
{
#ifdef KORVENDA_HAVE_CUDA
    const auto error = static_cast<cudaError_t>(code);
    return std::string(cudaGetErrorName(error)) + ": " + cudaGetErrorString(error);
#else
    // Without the runtime: the names and texts of the codes this build can raise.
    switch (code) {
    case kCudaErrorMemoryAllocation:
        return "cudaErrorMemoryAllocation: out of memory";
    case kCudaErrorInsufficientDriver:
        return "cudaErrorInsufficientDriver: CUDA driver version is insufficient for CUDA runtime version";
    case kCudaErrorNoDevice:
        return "cudaErrorNoDevice: no CUDA-capable device is detected";
    case kCudaErrorLaunchOutOfResources:
        return "cudaErrorLaunchOutOfResources: too many resources requested for launch";
    default:
        return "cudaErrorUnknown: unrecognized error code " + std::to_string(code);
    }
#endif
}

} // namespace

CudaException::CudaException(int code) : code(code), mMessage(describe(code)) {}

const char *CudaException::what() const noexcept
{
    return mMessage.c_str();
}

void printCudaError(const char *path, const char *function, int line, int code)
{
    std::cerr << path << ':' << function << ':' << line << " cuda error:" << code << std::endl;
}

void checkCuda(int code, const char *path, const char *function, int line)
{
    if (code == 0)
        return;
    printCudaError(path, function, line, code);
    throw CudaException(code);
}

} // namespace nurvo::cuda
