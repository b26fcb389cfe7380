#pragma once

#include "align/cudasift/CudaSiftTypes.h"

#include <cstddef>
#include <string>

// Point lists and device set-up of the GPU SIFT module. Every checked CUDA
// call that fails throws CudaException with its safeCall text; frees only log.
// In a build without CUDA, device work throws CudaException.

// Chooses and activates a device (clamped to the devices present) and prints
// its report to standard output; without devices writes "No CUDA devices
// available" to standard error and returns.
void SelectCudaDevice(int number);

// Sets count 0 and capacity, then allocates the host array (malloc; failure
// throws std::bad_alloc) and the device array (cudaMalloc) as asked.
void AllocSiftPoints(SiftPointBuffer &buffer, int capacity, bool withHost, bool withDevice);
// Frees both arrays when present and zeroes the buffer; harmless twice.
void FreeSiftPoints(SiftPointBuffer &buffer);
// Prints every valid point; fetches a host array from the device first when
// the buffer has none (and keeps it).
void PrintSiftPoints(SiftPointBuffer &buffer);

class GpuImage;

// Extracts SIFT points from a float image in device memory (values 0..1):
// octaves (1 to 7) from the coarsest to the finest, with an optional
// upsampling by 2 first. On return count holds the number of points (at most
// the capacity), the device array the points and, when there is one, the host
// array too. Detections beyond the capacity are dropped. A null scratch block
// makes the call allocate and free its own.
void ExtractSiftPoints(SiftPointBuffer &buffer, GpuImage &image, int octaves, double initialBlur, float threshold,
                       float lowestScale, bool scaleUp, float *scratch = nullptr);
// A scratch block for extractions of width x height images; FreeSiftScratch
// releases it (null is ignored).
float *AllocSiftScratch(int width, int height, int octaves, bool scaleUp);
void FreeSiftScratch(float *memory);

// Bytes of n points, in 64-bit arithmetic.
inline std::size_t SiftPointBytes(std::size_t n) { return n * kSiftPointBytes; }

// The properties the device report shows.
struct CudaDeviceReport
{
    int number = 0;
    std::string name;
    int major = 0;
    int minor = 0;
    std::size_t totalGlobalMemory = 0;
    int memoryBusWidth = 0;
    int l2CacheSize = 0;
    int maxThreadsPerBlock = 0;
    int multiProcessorCount = 0;
};

// The report's eight lines, the last followed by a blank line.
std::string FormatDeviceReport(const CudaDeviceReport &report);
// What PrintSiftPoints prints for the host points of a buffer.
std::string FormatSiftPoints(const SiftPointBuffer &buffer);
