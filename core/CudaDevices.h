#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// Read-only questions to the CUDA runtime. Without a CUDA driver or device,
// or in a build without CUDA, there are simply no devices. Nothing throws;
// any thread may call.
namespace SysUtils {

// The description of one CUDA device.
struct CudaDeviceInfo
{
    QString key;                   // cudaDeviceKey of the device
    QString name;                  // device name reported by the runtime
    std::int32_t clockRate = 0;    // core clock in kHz
    std::uint64_t totalMemory = 0; // total global memory in bytes
    std::int32_t memoryClockRate = 0; // memory clock in kHz
    std::int32_t memoryBusWidth = 0;  // memory bus width in bits
    std::int32_t pciDomainId = 0;
    std::int32_t pciBusId = 0;
    std::int32_t pciDeviceId = 0;
    bool integrated = false; // shares host memory
};

// Returns true when the runtime reports at least one device.
bool hasCudaDevice();
// Returns true when the driver supports CUDA 13.2 or later (version 13020).
bool isCudaDriverSupported();
// Returns 0 .. n - 1 for the n devices; empty without devices.
std::vector<int> cudaDeviceIndices();
// Returns the smallest total memory of the listed devices whose properties can
// be read; the largest 64-bit value when none can.
std::uint64_t minCudaDeviceMemory(const std::vector<int> &devices);
// Returns the description of a device; an empty one when it cannot be read.
CudaDeviceInfo cudaDeviceInfo(int device);
// Returns the 8-hex-digit key that identifies a device across runs (it keys
// the per-GPU settings); empty when the device cannot be read.
QString cudaDeviceKey(int device);

} // namespace SysUtils
