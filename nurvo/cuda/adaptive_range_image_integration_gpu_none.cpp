// The GPU integration of a build without CUDA: every device call fails as "no device".
#include "nurvo/cuda/adaptive_range_image_integration_gpu.h"

namespace nurvo::cuda {

namespace {
constexpr const char *kPath = "adaptive_range_image_integration_gpu";

[[noreturn]] void noDevice(const char *function, int line)
{
    checkCuda(kCudaErrorNoDevice, kPath, function, line);
    throw CudaException(kCudaErrorNoDevice); // not reached: checkCuda throws
}
} // namespace

namespace adaptive_runtime {
void setDevice(int, const char *path, const char *function, int line)
{
    checkCuda(kCudaErrorNoDevice, path, function, line);
}
void synchronize(const char *path, const char *function, int line)
{
    checkCuda(kCudaErrorNoDevice, path, function, line);
}
void checkLastError(const char *path, const char *function, int line)
{
    checkCuda(kCudaErrorNoDevice, path, function, line);
}
} // namespace adaptive_runtime

namespace adaptive_kernels {
void uploadConstants(const IntegrationConstants &) { noDevice("initializeConstantMemory", __LINE__); }
void initializeU(std::uint32_t, DeviceImage<std::uint8_t, 10>, DeviceImage<float, 1>)
{
    noDevice("initialize", __LINE__);
}
void integrate(std::uint32_t, const SrcCamera &, const ImagePyramid &, VoteWidths, float, const float *,
               DeviceImage<std::int32_t, 3>, DeviceImage<std::uint8_t, 1>, DeviceImage<float, 1>,
               DeviceImage<std::uint8_t, 10>, DeviceImage<float, 11>)
{
    noDevice("integrate", __LINE__);
}
void mergeRayVotes(std::uint32_t, DeviceImage<float, 11>, DeviceImage<float, 11>, double, bool, bool)
{
    noDevice("mergeRayVotes", __LINE__);
}
void applyWeightsToBins(std::uint32_t, DeviceImage<std::uint8_t, 10>, DeviceImage<float, 11>)
{
    noDevice("applyWeightsToBins", __LINE__);
}
void optimizeRecord(const RecordImages &, const StepSettings &, std::uint64_t, bool) { noDevice("optimize", __LINE__); }
float primalResidual(const RecordImages &, float) { noDevice("computePrimalResidual", __LINE__); }
} // namespace adaptive_kernels

} // namespace nurvo::cuda
