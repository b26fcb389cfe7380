#pragma once

#include <exception>
#include <string>

namespace nurvo::cuda {

// CUDA runtime codes the depth-map stage maps to its own messages.
constexpr int kCudaErrorMemoryAllocation = 2;
constexpr int kCudaErrorInsufficientDriver = 35;
constexpr int kCudaErrorNoDevice = 100;
constexpr int kCudaErrorLaunchOutOfResources = 701;

// A failed CUDA runtime call: its code and the runtime's name and description
// of it ("name: description").
class CudaException : public std::exception
{
public:
    explicit CudaException(int code);

    const char *what() const noexcept override;

    int code;

private:
    std::string mMessage;
};

// Writes "<path>:<function>:<line> cuda error:<code>" to standard error.
void printCudaError(const char *path, const char *function, int line, int code);

// The check of every CUDA call: a code other than 0 prints the check line and
// throws CudaException with that code.
void checkCuda(int code, const char *path, const char *function, int line);

} // namespace nurvo::cuda

// Checks the result of one call made once; path names the calling module.
#define NURVO_CUDA_CHECK(path, call) ::nurvo::cuda::checkCuda(static_cast<int>(call), path, __func__, __LINE__)
