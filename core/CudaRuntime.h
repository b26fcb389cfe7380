#pragma once

#include "core/CudaDevices.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

// The few CUDA runtime queries behind the device functions, so that their
// rules can run against a fake runtime.
namespace SysUtils {

// Device properties as the runtime reports them.
struct CudaDeviceProperties
{
    QByteArray name; // UTF-8, without the terminating NUL
    std::uint64_t totalMemory = 0;
    std::int32_t memoryBusWidth = 0;
    std::int32_t pciDomainId = 0;
    std::int32_t pciBusId = 0;
    std::int32_t pciDeviceId = 0;
    bool integrated = false;
};

// A CUDA runtime; failed queries read as 0 or return false.
class CudaRuntime
{
public:
    virtual ~CudaRuntime() = default;
    virtual int deviceCount() const = 0;
    virtual int driverVersion() const = 0;
    virtual bool deviceProperties(int device, CudaDeviceProperties &properties) const = 0;
    // Returns the core clock in kHz.
    virtual int clockRate(int device) const = 0;
    // Returns the memory clock in kHz.
    virtual int memoryClockRate(int device) const = 0;
};

// Returns the process's runtime: the CUDA runtime when built with CUDA,
// otherwise one without devices.
const CudaRuntime &cudaRuntime();

bool hasCudaDevice(const CudaRuntime &runtime);
bool isCudaDriverSupported(const CudaRuntime &runtime);
std::vector<int> cudaDeviceIndices(const CudaRuntime &runtime);
std::uint64_t minCudaDeviceMemory(const CudaRuntime &runtime, const std::vector<int> &devices);
CudaDeviceInfo cudaDeviceInfo(const CudaRuntime &runtime, int device);
QString cudaDeviceKey(const CudaRuntime &runtime, int device);

// Returns the key hashed from name, memory size and PCI address.
QString cudaDeviceKey(const CudaDeviceProperties &properties);
// Returns a hash as 8 lower-case hexadecimal digits.
QString formatCudaDeviceKey(std::uint32_t hash);

} // namespace SysUtils
