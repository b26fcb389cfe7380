#include "align/cudasift/cudaSiftH.h"

#include "align/cudasift/CudaCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

void SelectCudaDevice(int number)
{
    int devices = 0;
    if (cudaGetDeviceCount(&devices) != cudaSuccess || devices == 0) {
        cudaGetLastError(); // a failed query stays no error of later calls
        std::fprintf(stderr, "No CUDA devices available\n");
        return;
    }
    number = std::min(number, devices - 1);
    safeCall(cudaGetDeviceCount(&devices));
    if (devices == 0) {
        std::fprintf(stderr, "CUDA error: no devices supporting CUDA.\n");
        return;
    }
    number = std::clamp(number, 0, devices - 1);
    cudaDeviceProp properties{};
    safeCall(cudaGetDeviceProperties(&properties, number));
    if (properties.major < 1)
        std::fprintf(stderr, "error: device does not support CUDA.\n");
    else
        safeCall(cudaSetDevice(number));

    CudaDeviceReport report;
    report.number = number;
    report.name = properties.name;
    report.major = properties.major;
    report.minor = properties.minor;
    report.totalGlobalMemory = properties.totalGlobalMem;
    report.memoryBusWidth = properties.memoryBusWidth;
    report.l2CacheSize = properties.l2CacheSize;
    report.maxThreadsPerBlock = properties.maxThreadsPerBlock;
    report.multiProcessorCount = properties.multiProcessorCount;
    std::fputs(FormatDeviceReport(report).c_str(), stdout);
}

void AllocSiftPoints(SiftPointBuffer &buffer, int capacity, bool withHost, bool withDevice)
{
    buffer.count = 0;
    buffer.capacity = capacity;
    buffer.hostPoints = nullptr;
    buffer.devicePoints = nullptr;
    const std::size_t bytes = SiftPointBytes(std::size_t(std::max(capacity, 0)));
    if (withHost) {
        buffer.hostPoints = static_cast<SiftPoint *>(std::malloc(bytes));
        if (!buffer.hostPoints && bytes > 0)
            throw std::bad_alloc();
    }
    if (withDevice)
        safeCall(cudaMalloc(reinterpret_cast<void **>(&buffer.devicePoints), bytes));
}

void FreeSiftPoints(SiftPointBuffer &buffer)
{
    if (buffer.devicePoints)
        logCall(cudaFree(buffer.devicePoints));
    std::free(buffer.hostPoints);
    buffer.devicePoints = nullptr;
    buffer.hostPoints = nullptr;
    buffer.count = 0;
    buffer.capacity = 0;
}

void PrintSiftPoints(SiftPointBuffer &buffer)
{
    if (!buffer.hostPoints && buffer.capacity > 0) {
        buffer.hostPoints = static_cast<SiftPoint *>(std::malloc(SiftPointBytes(std::size_t(buffer.capacity))));
        if (!buffer.hostPoints)
            throw std::bad_alloc();
        safeCall(cudaMemcpy(buffer.hostPoints, buffer.devicePoints, SiftPointBytes(std::size_t(buffer.count)),
                            cudaMemcpyDeviceToHost));
    }
    std::fputs(FormatSiftPoints(buffer).c_str(), stdout);
}
