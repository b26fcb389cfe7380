// SIFT extraction on the GPU: the scale space of an image in device memory,
// octave by octave from the coarsest to the finest, with detection,
// orientations and descriptors written into a SiftPointBuffer.
#include "align/cudasift/CudaCheck.h"
#include "align/cudasift/SiftExtractArithmetic.h"
#include "align/cudasift/SiftExtractTables.h"
#include "align/cudasift/cudaImage.h"
#include "align/cudasift/cudaSiftH.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

using cudasift::ClampIndex;
using cudasift::kPointCounters;

__constant__ float d_LowPassKernel[9];
__constant__ float d_ScaleDownKernel[5];
__constant__ float d_LaplaceKernel[cudasift::kLaplaceKernelFloats];
__device__ unsigned int d_MaxNumPoints;
__device__ unsigned int d_PointCounter[kPointCounters];

namespace {

// The parameter each device's filter table holds.
cudasift::FilterTapCache lowPassTaps;
cudasift::FilterTapCache scaleDownTaps;

int CurrentDevice()
{
    int device = 0;
    safeCall(cudaGetDevice(&device));
    return device;
}

__device__ inline unsigned int LimitedCounter(int index)
{
    const unsigned int value = d_PointCounter[index];
    return value < d_MaxNumPoints ? value : d_MaxNumPoints;
}

// Blocks of 24 columns x 32 rows, threads (32, 4).
__global__ void LowPassBlock(const float *source, int sourcePitch, float *result, int pitch, int width, int height)
{
    const int x = blockIdx.x * 24 + threadIdx.x;
    if (threadIdx.x >= 24 || x >= width)
        return;
    const int lastRow = min(height, int(blockIdx.y) * 32 + 32);
    for (int y = blockIdx.y * 32 + threadIdx.y; y < lastRow; y += 4) {
        float sum = 0.0f;
        for (int j = -4; j <= 4; ++j) {
            const float *row = source + std::size_t(ClampIndex(y + j, height)) * sourcePitch;
            float rowSum = 0.0f;
            for (int i = -4; i <= 4; ++i)
                rowSum += d_LowPassKernel[i + 4] * row[ClampIndex(x + i, width)];
            sum += d_LowPassKernel[j + 4] * rowSum;
        }
        result[std::size_t(y) * pitch + x] = sum;
    }
}

// Blocks of 64 x 16 source pixels (32 x 8 results), 68 threads.
__global__ void ScaleDown(const float *source, int sourcePitch, int sourceWidth, int sourceHeight, float *result,
                          int pitch, int width, int height)
{
    const int x = blockIdx.x * 32 + threadIdx.x;
    if (threadIdx.x >= 32 || x >= width)
        return;
    for (int y = blockIdx.y * 8; y < min(height, int(blockIdx.y) * 8 + 8); ++y) {
        float sum = 0.0f;
        for (int j = -2; j <= 2; ++j) {
            const float *row = source + std::size_t(ClampIndex(2 * y + j, sourceHeight)) * sourcePitch;
            float rowSum = 0.0f;
            for (int i = -2; i <= 2; ++i)
                rowSum += d_ScaleDownKernel[i + 2] * row[ClampIndex(2 * x + i, sourceWidth)];
            sum += d_ScaleDownKernel[j + 2] * rowSum;
        }
        result[std::size_t(y) * pitch + x] = sum;
    }
}

// Blocks of 64 x 8 results, threads (32, 4): one source pixel each.
__global__ void ScaleUp(const float *source, int sourcePitch, int sourceWidth, int sourceHeight, float *result,
                        int pitch, int width, int height)
{
    const int x = blockIdx.x * 32 + threadIdx.x;
    const int y = blockIdx.y * 4 + threadIdx.y;
    if (x >= sourceWidth || y >= sourceHeight)
        return;
    const int x1 = min(x + 1, sourceWidth - 1), y1 = min(y + 1, sourceHeight - 1);
    const float *row = source + std::size_t(y) * sourcePitch;
    const float *below = source + std::size_t(y1) * sourcePitch;
    float block[4];
    cudasift::ScaleUpBlock(row[x], row[x1], below[x], below[x1], block);
    for (int k = 0; k < 4; ++k) {
        const int rx = 2 * x + (k & 1), ry = 2 * y + (k >> 1);
        if (rx < width && ry < height)
            result[std::size_t(ry) * pitch + rx] = block[k];
    }
}

// One row of 128 pixels per block (136 threads): the 8 levels of the octave
// and their 7 differences.
__global__ void LaplaceMultiMem(const float *image, int pitch, int width, int height, float *differences, int octave)
{
    const int x = blockIdx.x * 128 + threadIdx.x;
    const int y = blockIdx.y;
    if (threadIdx.x >= 128 || x >= width)
        return;
    float previous = 0.0f;
    for (int level = 0; level < cudasift::kLaplaceLevels; ++level) {
        const float *taps = d_LaplaceKernel + octave * cudasift::kLaplaceOctaveFloats + 16 * level;
        float value = 0.0f;
        for (int i = -4; i <= 4; ++i) {
            const int column = ClampIndex(x + i, width);
            float vertical = 0.0f;
            for (int j = -4; j <= 4; ++j)
                vertical += taps[abs(j)] * image[std::size_t(ClampIndex(y + j, height)) * pitch + column];
            value += taps[abs(i)] * vertical;
        }
        if (level > 0)
            differences[(std::size_t(level - 1) * height + y) * pitch + x] = value - previous;
        previous = value;
    }
}

__global__ void PrepareOctaveCounters(int octave)
{
    const unsigned int begin = d_PointCounter[2 * octave - 1];
    d_PointCounter[2 * octave] = max(d_PointCounter[2 * octave], begin);
    d_PointCounter[2 * octave + 1] = max(d_PointCounter[2 * octave + 1], begin);
}

__global__ void PrepareSecondOrientations(int octave)
{
    d_PointCounter[2 * octave + 1] = max(d_PointCounter[2 * octave + 1], d_PointCounter[2 * octave]);
}

// Grid (tiles x 5 scales, row bands of 8), 32 threads: thread t looks at
// column tile x 30 + t - 1.
__global__ void FindPointsMultiNew(const float *differences, int pitch, int width, int height, SiftPoint *points,
                                   float threshold, float edgeLimit, float lowestScale, float samplingFactor,
                                   int octave)
{
    const int tiles = (width + 29) / 30;
    const int s = blockIdx.x / tiles;
    const int x = (blockIdx.x % tiles) * 30 + int(threadIdx.x) - 1;
    const int firstRow = blockIdx.y * 8;
    const int lastRow = min(height, firstRow + 8);
    const std::size_t plane = std::size_t(pitch) * height;
    const float *middle = differences + (s + 1) * plane;

    bool strong = false;
    if (x >= 0 && x < width)
        for (int y = firstRow; y < lastRow; ++y)
            strong = strong || fabsf(middle[std::size_t(y) * pitch + x]) > threshold;
    if (!__syncthreads_or(strong))
        return;
    if (threadIdx.x < 1 || threadIdx.x > 30 || x >= width)
        return;
    for (int y = firstRow; y < lastRow; ++y) {
        cudasift::DogNeighbourhood n;
        for (int ds = -1; ds <= 1; ++ds)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    n.v[ds + 1][dy + 1][dx + 1] = differences[(s + 1 + ds) * plane +
                                                              std::size_t(ClampIndex(y + dy, height)) * pitch +
                                                              ClampIndex(x + dx, width)];
        cudasift::RefinedPoint p;
        if (!cudasift::IsDogExtremum(n, threshold) ||
            !cudasift::RefineDogExtremum(n, x, y, s, edgeLimit, lowestScale, p))
            continue;
        const int slot = cudasift::PointSlot(atomicAdd(&d_PointCounter[2 * octave], 1u), d_MaxNumPoints);
        if (slot < 0)
            continue;
        SiftPoint &point = points[slot];
        point.xpos = p.x;
        point.ypos = p.y;
        point.scale = p.scale;
        point.sharpness = p.sharpness;
        point.edgeness = p.edgeness;
        point.orientation = 0.0f;
        point.score = 0.0f;
        point.secondBestRatio = 0.0f;
        point.matchIndex = -1;
        point.matchX = 0.0f;
        point.matchY = 0.0f;
        point.samplingFactor = samplingFactor;
    }
}

// 512 blocks of 121 threads (11 x 11 samples) striding over the octave's detections.
__global__ void ComputeOrientationsCONST(cudaTextureObject_t texture, SiftPoint *points, int octave)
{
    __shared__ float histogram[cudasift::kOrientationBins];
    const unsigned int begin = LimitedCounter(2 * octave - 1), end = LimitedCounter(2 * octave);
    const int t = threadIdx.x;
    for (unsigned int p = begin + blockIdx.x; p < end; p += gridDim.x) {
        if (t < cudasift::kOrientationBins)
            histogram[t] = 0.0f;
        __syncthreads();
        const SiftPoint &point = points[p];
        const int gx = t % 11, gy = t / 11;
        const float x = point.xpos - 4.5f + gx, y = point.ypos - 4.5f + gy;
        const float dx = tex2D<float>(texture, x + 1.0f, y) - tex2D<float>(texture, x - 1.0f, y);
        const float dy = tex2D<float>(texture, x, y + 1.0f) - tex2D<float>(texture, x, y - 1.0f);
        const float weight = cudasift::OrientationWeight(gx, point.scale) * cudasift::OrientationWeight(gy, point.scale);
        atomicAdd(&histogram[cudasift::OrientationBin(dx, dy)], sqrtf(dx * dx + dy * dy) * weight);
        __syncthreads();
        if (t == 0) {
            float second = 0.0f, ratio = 0.0f;
            points[p].orientation = cudasift::OrientationPeaks(histogram, second, ratio);
            if (ratio > 0.8f) {
                const int slot = cudasift::PointSlot(atomicAdd(&d_PointCounter[2 * octave + 1], 1u), d_MaxNumPoints);
                if (slot >= 0) {
                    points[slot] = points[p];
                    points[slot].orientation = second;
                }
            }
        }
        __syncthreads();
    }
}

// 512 blocks of (16, 8) threads striding over every point of the octave.
__global__ void ExtractSiftDescriptorsCONSTNew(cudaTextureObject_t texture, SiftPoint *points, float samplingFactor,
                                               int octave)
{
    __shared__ float descriptor[128];
    const unsigned int begin = LimitedCounter(2 * octave - 1), end = LimitedCounter(2 * octave + 1);
    const int t = threadIdx.y * 16 + threadIdx.x;
    for (unsigned int p = begin + blockIdx.x; p < end; p += gridDim.x) {
        descriptor[t] = 0.0f;
        __syncthreads();
        const SiftPoint point = points[p];
        const float angle = point.orientation * 3.14159265f / 180.0f;
        const float c = cosf(angle), s = sinf(angle);
        const float spacing = 0.75f * point.scale;
        const int i = threadIdx.x;
        for (int j = threadIdx.y; j < 16; j += 8) {
            const float u = (i - 7.5f) * spacing, v = (j - 7.5f) * spacing;
            const float x = point.xpos + c * u - s * v + 0.5f, y = point.ypos + s * u + c * v + 0.5f;
            const float gx = tex2D<float>(texture, x + c, y + s) - tex2D<float>(texture, x - c, y - s);
            const float gy = tex2D<float>(texture, x - s, y + c) - tex2D<float>(texture, x + s, y - c);
            cudasift::SpreadDescriptorSample(i, j, gx, gy, [&](int k, float w) { atomicAdd(&descriptor[k], w); });
        }
        __syncthreads();
        if (t == 0)
            cudasift::NormalizeSiftDescriptor(descriptor);
        __syncthreads();
        points[p].data[t] = descriptor[t];
        if (t == 0) {
            points[p].xpos = point.xpos * samplingFactor;
            points[p].ypos = point.ypos * samplingFactor;
            points[p].scale = point.scale * samplingFactor;
        }
        __syncthreads();
    }
}

__global__ void RescalePositions(SiftPoint *points, int count, float factor)
{
    const int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= count)
        return;
    points[i].xpos *= factor;
    points[i].ypos *= factor;
    points[i].scale *= factor;
}

double LowPass(GpuImage &result, const GpuImage &source, float sigma)
{
    if (lowPassTaps.needsUpload(CurrentDevice(), sigma)) {
        float taps[9];
        cudasift::LowPassTaps(sigma, taps);
        safeCall(cudaMemcpyToSymbol(d_LowPassKernel, taps, sizeof(taps)));
    }
    LowPassBlock<<<dim3(DivUp(result.width, 24), DivUp(result.height, 32)), dim3(32, 4)>>>(
        source.deviceData, source.pitch, result.deviceData, result.pitch, result.width, result.height);
    checkMsg("LowPass() execution failed\n");
    return 0.0;
}

double ScaleDownImage(GpuImage &result, const GpuImage &source, float variance)
{
    if (!result.deviceData || !source.deviceData) {
        std::printf("ScaleDown: missing data\n");
        return 0.0;
    }
    if (scaleDownTaps.needsUpload(CurrentDevice(), variance)) {
        float taps[5];
        cudasift::ScaleDownTaps(variance, taps);
        safeCall(cudaMemcpyToSymbol(d_ScaleDownKernel, taps, sizeof(taps)));
    }
    ScaleDown<<<dim3(DivUp(source.width, 64), DivUp(source.height, 16)), 68>>>(
        source.deviceData, source.pitch, source.width, source.height, result.deviceData, result.pitch, result.width,
        result.height);
    checkMsg("ScaleDown() execution failed\n");
    return 0.0;
}

double ScaleUpImage(GpuImage &result, const GpuImage &source)
{
    if (!result.deviceData || !source.deviceData) {
        std::printf("ScaleUp: missing data\n");
        return 0.0;
    }
    ScaleUp<<<dim3(DivUp(result.width, 64), DivUp(result.height, 8)), dim3(32, 4)>>>(
        source.deviceData, source.pitch, source.width, source.height, result.deviceData, result.pitch, result.width,
        result.height);
    checkMsg("ScaleUp() execution failed\n");
    return 0.0;
}

double LaplaceMulti(const GpuImage &base, float *differences, int octave)
{
    LaplaceMultiMem<<<dim3(DivUp(base.width, 128), base.height), 136>>>(base.deviceData, base.pitch, base.width,
                                                                       base.height, differences, octave);
    checkMsg("LaplaceMulti() execution failed\n");
    return 0.0;
}

double FindPointsMulti(const GpuImage &base, float *differences, SiftPointBuffer &buffer, float threshold,
                       float edgeLimit, float lowestScale, float samplingFactor, int octave)
{
    if (!differences) {
        std::printf("FindPointsMulti: missing data\n");
        return 0.0;
    }
    PrepareOctaveCounters<<<1, 1>>>(octave);
    checkMsg("FindPointsMulti() execution failed\n");
    FindPointsMultiNew<<<dim3(DivUp(base.width, 30) * cudasift::kScalesPerOctave, DivUp(base.height, 8)), 32>>>(
        differences, base.pitch, base.width, base.height, buffer.devicePoints, threshold, edgeLimit, lowestScale,
        samplingFactor, octave);
    checkMsg("FindPointsMulti() execution failed\n");
    return 0.0;
}

double ComputeOrientations(cudaTextureObject_t texture, SiftPointBuffer &buffer, int octave)
{
    PrepareSecondOrientations<<<1, 1>>>(octave);
    checkMsg("ComputeOrientations() execution failed\n");
    ComputeOrientationsCONST<<<512, 121>>>(texture, buffer.devicePoints, octave);
    checkMsg("ComputeOrientations() execution failed\n");
    return 0.0;
}

double ExtractSiftDescriptors(cudaTextureObject_t texture, SiftPointBuffer &buffer, float samplingFactor, int octave)
{
    ExtractSiftDescriptorsCONSTNew<<<512, dim3(16, 8)>>>(texture, buffer.devicePoints, samplingFactor, octave);
    checkMsg("ExtractSiftDescriptors() execution failed\n");
    return 0.0;
}

double RescaleBufferPositions(SiftPointBuffer &buffer, float factor)
{
    if (buffer.count > 0)
        RescalePositions<<<DivUp(buffer.count, 64), 64>>>(buffer.devicePoints, buffer.count, factor);
    checkMsg("RescapePositions() execution failed\n");
    return 0.0;
}

// A carved image: caller memory, pitch aligned to 128 floats.
void Carve(GpuImage &image, int width, int height, float *memory)
{
    image.AllocatePitched(width, height, AlignUp(width, 128), false, memory);
}

void ExtractOneOctave(SiftPointBuffer &buffer, const GpuImage &image, float *temporary, int octave, float threshold,
                      float lowestScale, float samplingFactor)
{
    cudaResourceDesc resource{};
    resource.resType = cudaResourceTypePitch2D;
    resource.res.pitch2D.devPtr = image.deviceData;
    resource.res.pitch2D.desc = cudaCreateChannelDesc<float>();
    resource.res.pitch2D.width = std::size_t(image.width);
    resource.res.pitch2D.height = std::size_t(image.height);
    resource.res.pitch2D.pitchInBytes = std::size_t(image.pitch) * sizeof(float);
    cudaTextureDesc description{};
    description.addressMode[0] = cudaAddressModeClamp;
    description.addressMode[1] = cudaAddressModeClamp;
    description.filterMode = cudaFilterModeLinear;
    description.readMode = cudaReadModeElementType;
    description.normalizedCoords = 0;
    cudaTextureObject_t texture = 0;
    safeCall(cudaCreateTextureObject(&texture, &resource, &description, nullptr));
    try {
        LaplaceMulti(image, temporary, octave);
        FindPointsMulti(image, temporary, buffer, threshold, 10.0f, lowestScale / samplingFactor, samplingFactor,
                        octave);
        ComputeOrientations(texture, buffer, octave);
        ExtractSiftDescriptors(texture, buffer, samplingFactor, octave);
    } catch (...) {
        logCall(cudaDestroyTextureObject(texture));
        throw;
    }
    safeCall(cudaDestroyTextureObject(texture));
}

// Octaves k .. 1 below image (octave k), the coarsest processed first.
void ExtractOctaves(SiftPointBuffer &buffer, const GpuImage &image, float *temporary, int octaves, double initialBlur,
                    float threshold, float lowestScale, float samplingFactor)
{
    if (octaves > 1) {
        GpuImage half;
        Carve(half, image.width / 2, image.height / 2,
              image.deviceData + std::size_t(image.pitch) * std::size_t(image.height));
        ScaleDownImage(half, image, 0.5f);
        ExtractOctaves(buffer, half, temporary, octaves - 1, std::sqrt(initialBlur * initialBlur + 0.25) / 2.0,
                       threshold, lowestScale, 2.0f * samplingFactor);
    }
    ExtractOneOctave(buffer, image, temporary, octaves, threshold, lowestScale, samplingFactor);
}

void UploadScaleKernels(int octaves)
{
    float table[cudasift::kLaplaceKernelFloats] = {};
    cudasift::BuildScaleKernels(table, octaves, 0.0);
    safeCall(cudaMemcpyToSymbolAsync(d_LaplaceKernel, table, sizeof(table)));
}

int ReadPointCount(int octaves, int capacity)
{
    unsigned int counters[kPointCounters];
    safeCall(cudaMemcpyFromSymbol(counters, d_PointCounter, sizeof(counters)));
    return cudasift::ExtractedPointCount(counters, octaves, capacity);
}

} // namespace

float *AllocSiftScratch(int width, int height, int octaves, bool scaleUp)
{
    const cudasift::SiftScratchSize size = cudasift::ComputeSiftScratchSize(width, height, octaves, scaleUp);
    float *memory = nullptr;
    std::size_t pitch = 0;
    safeCall(cudaMallocPitch(reinterpret_cast<void **>(&memory), &pitch, 4096, std::size_t(size.rows)));
    return memory;
}

void FreeSiftScratch(float *memory)
{
    if (memory)
        safeCall(cudaFree(memory));
}

void ExtractSiftPoints(SiftPointBuffer &buffer, GpuImage &image, int octaves, double initialBlur, float threshold,
                       float lowestScale, bool scaleUp, float *scratch)
{
    if (octaves < 1 || octaves > 7)
        throw std::invalid_argument("ExtractSiftPoints: the number of octaves must lie in 1 to 7");
    GpuTimer total;
    void *counters = nullptr;
    safeCall(cudaGetSymbolAddress(&counters, d_PointCounter));
    safeCall(cudaMemset(counters, 0, sizeof(unsigned int) * kPointCounters));
    const unsigned int capacity = unsigned(std::max(buffer.capacity, 0));
    safeCall(cudaMemcpyToSymbol(d_MaxNumPoints, &capacity, sizeof(capacity)));

    const cudasift::SiftScratchSize size =
        cudasift::ComputeSiftScratchSize(image.width, image.height, octaves, scaleUp);
    float *memory = scratch ? scratch : AllocSiftScratch(image.width, image.height, octaves, scaleUp);
    try {
        const int width = scaleUp ? 2 * image.width : image.width;
        const int height = scaleUp ? 2 * image.height : image.height;
        GpuImage blurred;
        Carve(blurred, width, height, memory + size.temporary);
        const float sigma = float(std::max(initialBlur, 0.001));
        if (!scaleUp) {
            UploadScaleKernels(octaves);
            LowPass(blurred, image, sigma);
            GpuTimer timer;
            ExtractOctaves(buffer, blurred, memory, octaves, 0.0, threshold, lowestScale, 1.0f);
            buffer.count = ReadPointCount(octaves, buffer.capacity);
            std::printf("SIFT extraction time =        %.2f ms %d\n", timer.read(), buffer.count);
        } else {
            GpuTimer timer;
            GpuImage upsampled;
            Carve(upsampled, width, height, memory);
            ScaleUpImage(upsampled, image);
            LowPass(blurred, upsampled, sigma);
            UploadScaleKernels(octaves);
            ExtractOctaves(buffer, blurred, memory, octaves, 0.0, threshold, 2.0f * lowestScale, 1.0f);
            buffer.count = ReadPointCount(octaves, buffer.capacity);
            RescaleBufferPositions(buffer, 0.5f);
            std::printf("SIFT extraction time =        %.2f ms\n", timer.read());
        }
    } catch (...) {
        if (!scratch)
            logCall(cudaFree(memory));
        throw;
    }
    if (!scratch)
        FreeSiftScratch(memory);
    if (buffer.hostPoints && buffer.count > 0)
        safeCall(cudaMemcpy(buffer.hostPoints, buffer.devicePoints, SiftPointBytes(std::size_t(buffer.count)),
                            cudaMemcpyDeviceToHost));
    std::printf("Incl prefiltering & memcpy =  %.2f ms %d\n\n", total.read(), buffer.count);
}
