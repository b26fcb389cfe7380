#pragma once

#include <stdexcept>
#include <string>

// The CUDA exception of the GPU SIFT module: a failed CUDA runtime call, kernel
// launch or cuBLAS call. The text is the runtime's error text, or the check
// line of safeCall / checkMsg. Callers catch it to take the CPU road.
class CudaException : public std::runtime_error
{
public:
    explicit CudaException(const std::string &what) : std::runtime_error(what) {}
};

namespace cudasift {

// "safeCall() Runtime API error in file <file>, line line : error." (no end of line).
std::string safeCallMessage(const char *file, int line, const char *error);
// "checkMsg() CUDA error: message in file <file>, line line : error." (no end of line).
std::string checkMsgMessage(const char *message, const char *file, int line, const char *error);

} // namespace cudasift
