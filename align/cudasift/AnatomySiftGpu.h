#pragma once

#include "align/cudasift/AnatomySiftFeatures.h"

#include <cstdint>
#include <memory>

// The anatomy SIFT pipeline of the CPU describer, ported to a CUDA device:
// seed image, Gaussian scale space, extrema with their refinement,
// orientations and RootSIFT descriptors, each stage running the describer's
// own per-pixel and per-keypoint functions. Failed CUDA calls throw
// CudaException; a build without CUDA throws it from every entry.
namespace cudasift {

struct AnatomySiftConfig
{
    float peakThreshold = 0.04f;
    float edgeLimit = 10.0f;
    int octaves = 6;
    int levelsPerOctave = 3;
    float downsampling = 0.0f; // the image is shrunk by 2^d before the first octave
    int maxFeatures = 250000;
    int maxSurfaceWidth = 0;  // largest seed image the pipeline takes; 0 when unknown
    int maxSurfaceHeight = 0;
};

// Device buffers survive between images; they grow with the largest image.
class AnatomySiftPipeline
{
public:
    // Builds the pipeline on the calling thread's current device.
    explicit AnatomySiftPipeline(const AnatomySiftConfig &config);
    ~AnatomySiftPipeline();
    AnatomySiftPipeline(const AnatomySiftPipeline &) = delete;
    AnatomySiftPipeline &operator=(const AnatomySiftPipeline &) = delete;

    // Features of a width x height 8-bit grey image (rows width bytes apart),
    // in input pixels. False, with nothing written, when the scaled image
    // exceeds the surface limits.
    bool extract(const unsigned char *pixels, int width, int height, GpuSiftFeatures &result);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The layered 2-D surface limits and total memory of a device; zeros where a
// query fails.
struct CudaDeviceLimits
{
    int maxSurfaceWidth = 0;
    int maxSurfaceHeight = 0;
    std::uint64_t totalMemory = 0;
};

// Makes a device current on the calling thread; the result is ignored.
void MakeDeviceCurrent(int device);
// Properties of a device; memory of the current device.
CudaDeviceLimits QueryDeviceLimits(int device);
// Prints "Device information:" and each device's properties to standard
// output, leaving the current device as it was, and returns their number. A
// failing query, or no device, writes the reason to standard error and throws
// CudaException with the CUDA error text.
int PrintDeviceInformation();

} // namespace cudasift
