#include "core/CudaRuntime.h"

#include <cuda_runtime_api.h>

#include <cstring>

namespace SysUtils {

namespace {

// Clears the runtime's last error so a failed query does not surface in
// later, unrelated error checks.
bool succeeded(cudaError_t status)
{
    if (status == cudaSuccess)
        return true;
    cudaGetLastError();
    return false;
}

class CudaRuntimeApi final : public CudaRuntime
{
public:
    int deviceCount() const override
    {
        int count = 0;
        if (!succeeded(cudaGetDeviceCount(&count)))
            return 0;
        return count;
    }

    int driverVersion() const override
    {
        int version = 0;
        if (!succeeded(cudaDriverGetVersion(&version)))
            return 0;
        return version;
    }

    bool deviceProperties(int device, CudaDeviceProperties &properties) const override
    {
        cudaDeviceProp raw;
        std::memset(&raw, 0, sizeof(raw));
        if (!succeeded(cudaGetDeviceProperties(&raw, device)))
            return false;
        properties.name = QByteArray(raw.name, static_cast<int>(strnlen(raw.name, sizeof(raw.name))));
        properties.totalMemory = raw.totalGlobalMem;
        properties.memoryBusWidth = raw.memoryBusWidth;
        properties.pciDomainId = raw.pciDomainID;
        properties.pciBusId = raw.pciBusID;
        properties.pciDeviceId = raw.pciDeviceID;
        properties.integrated = raw.integrated != 0;
        return true;
    }

    int clockRate(int device) const override { return attribute(cudaDevAttrClockRate, device); }
    int memoryClockRate(int device) const override { return attribute(cudaDevAttrMemoryClockRate, device); }

private:
    static int attribute(cudaDeviceAttr which, int device)
    {
        int value = 0;
        if (!succeeded(cudaDeviceGetAttribute(&value, which, device)))
            return 0;
        return value;
    }
};

} // namespace

const CudaRuntime &cudaRuntime()
{
    static const CudaRuntimeApi runtime;
    return runtime;
}

} // namespace SysUtils
