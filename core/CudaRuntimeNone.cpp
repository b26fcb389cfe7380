#include "core/CudaRuntime.h"

namespace SysUtils {

namespace {

// A build without CUDA has no devices.
class NoCudaRuntime final : public CudaRuntime
{
public:
    int deviceCount() const override { return 0; }
    int driverVersion() const override { return 0; }
    bool deviceProperties(int, CudaDeviceProperties &) const override { return false; }
    int clockRate(int) const override { return 0; }
    int memoryClockRate(int) const override { return 0; }
};

} // namespace

const CudaRuntime &cudaRuntime()
{
    static const NoCudaRuntime runtime;
    return runtime;
}

} // namespace SysUtils
