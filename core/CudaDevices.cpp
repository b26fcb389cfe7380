#include "core/CudaDevices.h"

#include "core/CudaRuntime.h"

#include <QHash>

#include <limits>

namespace SysUtils {

namespace {

constexpr int firstSupportedDriverVersion = 13020;

std::uint32_t hashCombine(std::uint32_t seed, std::uint32_t value)
{
    return seed ^ (value + 0x9e3779b9u + (seed << 6) + (seed >> 2));
}

} // namespace

bool hasCudaDevice(const CudaRuntime &runtime)
{
    return runtime.deviceCount() > 0;
}

bool isCudaDriverSupported(const CudaRuntime &runtime)
{
    return runtime.driverVersion() >= firstSupportedDriverVersion;
}

std::vector<int> cudaDeviceIndices(const CudaRuntime &runtime)
{
    const int count = runtime.deviceCount();
    std::vector<int> indices;
    for (int i = 0; i < count; ++i)
        indices.push_back(i);
    return indices;
}

std::uint64_t minCudaDeviceMemory(const CudaRuntime &runtime, const std::vector<int> &devices)
{
    std::uint64_t smallest = std::numeric_limits<std::uint64_t>::max();
    for (int device : devices) {
        CudaDeviceProperties properties;
        if (runtime.deviceProperties(device, properties) && properties.totalMemory < smallest)
            smallest = properties.totalMemory;
    }
    return smallest;
}

CudaDeviceInfo cudaDeviceInfo(const CudaRuntime &runtime, int device)
{
    CudaDeviceInfo info;
    CudaDeviceProperties properties;
    if (!runtime.deviceProperties(device, properties))
        return info;
    info.key = cudaDeviceKey(properties);
    info.name = QString::fromUtf8(properties.name);
    info.clockRate = runtime.clockRate(device);
    info.totalMemory = properties.totalMemory;
    info.memoryClockRate = runtime.memoryClockRate(device);
    info.memoryBusWidth = properties.memoryBusWidth;
    info.pciDomainId = properties.pciDomainId;
    info.pciBusId = properties.pciBusId;
    info.pciDeviceId = properties.pciDeviceId;
    info.integrated = properties.integrated;
    return info;
}

QString cudaDeviceKey(const CudaRuntime &runtime, int device)
{
    CudaDeviceProperties properties;
    if (!runtime.deviceProperties(device, properties))
        return QString();
    return cudaDeviceKey(properties);
}

QString cudaDeviceKey(const CudaDeviceProperties &properties)
{
    // The formula is fixed: stored per-GPU settings are found again by it.
    std::uint32_t seed = 0;
    seed = hashCombine(seed, qHash(QString::fromUtf8(properties.name), 0));
    const std::uint64_t memory = properties.totalMemory;
    seed = hashCombine(seed, static_cast<std::uint32_t>((memory >> 31) ^ memory));
    seed = hashCombine(seed, static_cast<std::uint32_t>(properties.pciDomainId));
    seed = hashCombine(seed, static_cast<std::uint32_t>(properties.pciBusId));
    seed = hashCombine(seed, static_cast<std::uint32_t>(properties.pciDeviceId));
    return formatCudaDeviceKey(seed);
}

QString formatCudaDeviceKey(std::uint32_t hash)
{
    return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
}

bool hasCudaDevice()
{
    return hasCudaDevice(cudaRuntime());
}

bool isCudaDriverSupported()
{
    return isCudaDriverSupported(cudaRuntime());
}

std::vector<int> cudaDeviceIndices()
{
    return cudaDeviceIndices(cudaRuntime());
}

std::uint64_t minCudaDeviceMemory(const std::vector<int> &devices)
{
    return minCudaDeviceMemory(cudaRuntime(), devices);
}

CudaDeviceInfo cudaDeviceInfo(int device)
{
    return cudaDeviceInfo(cudaRuntime(), device);
}

QString cudaDeviceKey(int device)
{
    return cudaDeviceKey(cudaRuntime(), device);
}

} // namespace SysUtils
