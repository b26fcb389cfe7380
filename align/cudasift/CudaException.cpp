#include "align/cudasift/CudaException.h"

namespace cudasift {

std::string safeCallMessage(const char *file, int line, const char *error)
{
    return "safeCall() Runtime API error in file <" + std::string(file) + ">, line " + std::to_string(line) + " : " +
           error + ".";
}

std::string checkMsgMessage(const char *message, const char *file, int line, const char *error)
{
    return "checkMsg() CUDA error: " + std::string(message) + " in file <" + file + ">, line " +
           std::to_string(line) + " : " + error + ".";
}

} // namespace cudasift
