#pragma once

// Checks of CUDA runtime calls; included by the module's CUDA sources only.
#include "align/cudasift/CudaException.h"

#include <cuda_runtime.h>

#include <cstdio>

namespace cudasift {

// Throws CudaException with the safeCall text when err is not success.
inline void safeCallCheck(cudaError_t err, const char *file, int line)
{
    if (err != cudaSuccess)
        throw CudaException(safeCallMessage(file, line, cudaGetErrorString(err)));
}

// Throws CudaException with the checkMsg text when a launch left an error.
inline void checkMsgCheck(const char *message, const char *file, int line)
{
    const cudaError_t err = cudaGetLastError();
    if (err != cudaSuccess)
        throw CudaException(checkMsgMessage(message, file, line, cudaGetErrorString(err)));
}

// For frees and destructors: writes the safeCall line to standard error and goes on.
inline void logCall(cudaError_t err, const char *file, int line)
{
    if (err != cudaSuccess)
        std::fprintf(stderr, "%s\n", safeCallMessage(file, line, cudaGetErrorString(err)).c_str());
}

} // namespace cudasift

#define safeCall(err) ::cudasift::safeCallCheck((err), __FILE__, __LINE__)
#define checkMsg(msg) ::cudasift::checkMsgCheck((msg), __FILE__, __LINE__)
#define logCall(err) ::cudasift::logCall((err), __FILE__, __LINE__)
