#include "align/cudasift/cudaImage.h"

#include "align/cudasift/CudaCheck.h"

#include <cstdio>
#include <cstdlib>
#include <new>

GpuImage::GpuImage() = default;

GpuImage::~GpuImage()
{
    if (ownsDeviceData && deviceData)
        logCall(cudaFree(deviceData));
    deviceData = nullptr;
    if (ownsHostData)
        std::free(hostData);
    hostData = nullptr;
    if (textureArray)
        logCall(cudaFreeArray(textureArray));
    textureArray = nullptr;
}

void GpuImage::AllocatePitched(int w, int h, int p, bool withHost, float *deviceMemory, float *hostMemory)
{
    width = w;
    height = h;
    pitch = p;
    deviceData = deviceMemory;
    hostData = hostMemory;
    textureArray = nullptr;
    if (!deviceMemory) {
        std::size_t bytesPitch = 0;
        safeCall(cudaMallocPitch(reinterpret_cast<void **>(&deviceData), &bytesPitch, std::size_t(width) * 4,
                                 std::size_t(height)));
        pitch = int(bytesPitch / 4);
        if (!deviceData)
            std::printf("Failed to allocate device data\n");
        ownsDeviceData = true;
    }
    if (!hostMemory && withHost) {
        hostData = static_cast<float *>(std::malloc(std::size_t(pitch) * std::size_t(height) * 4));
        if (!hostData)
            throw std::bad_alloc();
        ownsHostData = true;
    }
}

double GpuImage::UploadToDevice()
{
    GpuTimer timer;
    if (deviceData && hostData)
        safeCall(cudaMemcpy2D(deviceData, std::size_t(pitch) * 4, hostData, std::size_t(width) * 4,
                              std::size_t(width) * 4, std::size_t(height), cudaMemcpyHostToDevice));
    return timer.read();
}

double GpuImage::DownloadToHost()
{
    GpuTimer timer;
    if (deviceData && hostData)
        safeCall(cudaMemcpy2D(hostData, std::size_t(width) * 4, deviceData, std::size_t(pitch) * 4,
                              std::size_t(width) * 4, std::size_t(height), cudaMemcpyDeviceToHost));
    return timer.read();
}

double GpuImage::CreateTextureArray()
{
    GpuTimer timer;
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat);
    safeCall(cudaMallocArray(&textureArray, &desc, std::size_t(pitch), std::size_t(height)));
    if (!textureArray)
        std::printf("Failed to allocated texture data\n");
    return timer.read();
}

double GpuImage::CopyToTexture(GpuImage &destination, bool fromHost)
{
    if (!destination.textureArray) {
        std::printf("Error CopyToTexture: No texture data\n");
        return 0.0;
    }
    const float *source = fromHost ? hostData : deviceData;
    if (!source) {
        std::printf("Error CopyToTexture: No source data\n");
        return 0.0;
    }
    GpuTimer timer;
    const std::size_t rowBytes = std::size_t(pitch) * 4;
    safeCall(cudaMemcpy2DToArray(destination.textureArray, 0, 0, source, rowBytes, rowBytes,
                                 std::size_t(destination.height),
                                 fromHost ? cudaMemcpyHostToDevice : cudaMemcpyDeviceToDevice));
    safeCall(cudaDeviceSynchronize());
    return timer.read();
}

GpuTimer::GpuTimer()
{
    cudaEventCreate(&mStart);
    cudaEventCreate(&mStop);
    cudaEventRecord(mStart, nullptr);
}

GpuTimer::~GpuTimer()
{
    cudaEventDestroy(mStart);
    cudaEventDestroy(mStop);
}

double GpuTimer::read()
{
    cudaEventRecord(mStop, nullptr);
    cudaEventSynchronize(mStop);
    float ms = 0.0f;
    cudaEventElapsedTime(&ms, mStart, mStop);
    return ms;
}
