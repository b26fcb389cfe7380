#pragma once

// A single-channel float image of the GPU SIFT module (pitched device buffer,
// optional host buffer and CUDA array), and a timer of CUDA events. Checked
// calls that fail throw CudaException; destruction only logs.
struct cudaArray;
struct CUevent_st;

class GpuImage
{
public:
    GpuImage();
    ~GpuImage();
    GpuImage(const GpuImage &) = delete;
    GpuImage &operator=(const GpuImage &) = delete;

    // Stores the size and the given buffers; allocates the device buffer
    // (cudaMallocPitch, pitch in floats) when none is given, and a host buffer
    // of pitch x height floats when none is given and withHost is set.
    void AllocatePitched(int width, int height, int pitch, bool withHost, float *deviceMemory = nullptr,
                         float *hostMemory = nullptr);
    // Transfers host rows (width floats apart) to the device; milliseconds.
    double UploadToDevice();
    // Transfers device rows to the host (width floats apart); milliseconds.
    double DownloadToHost();
    // Allocates a CUDA array of pitch x height floats; milliseconds.
    double CreateTextureArray();
    // Copies pitch x destination height floats into the destination's array,
    // from the host or the device buffer; milliseconds, 0 when not possible.
    double CopyToTexture(GpuImage &destination, bool fromHost);

    int width = 0;
    int height = 0;
    int pitch = 0;
    float *hostData = nullptr;
    float *deviceData = nullptr;
    cudaArray *textureArray = nullptr;
    bool ownsDeviceData = false;
    bool ownsHostData = false;
};

// Elapsed device time: starts on construction (default stream).
class GpuTimer
{
public:
    GpuTimer();
    ~GpuTimer();
    GpuTimer(const GpuTimer &) = delete;
    GpuTimer &operator=(const GpuTimer &) = delete;
    // Milliseconds since construction.
    double read();

private:
    CUevent_st *mStart = nullptr;
    CUevent_st *mStop = nullptr;
};
