// The anatomy SIFT pipeline on a CUDA device. Every stage runs the CPU
// describer's own per-pixel or per-keypoint function (SiftAnatomyDetect.h,
// SiftAnatomyKernels.h) with the describer's order of sums; the extrema of an
// octave are put into the describer's scan order on the host before their
// orientations and descriptors are computed, so the regions come out in the
// same order as on the CPU.
#include "align/cudasift/AnatomySiftGpu.h"

#include "align/cudasift/CudaCheck.h"
#include "align/cudasift/CudaSiftTypes.h"
#include "camera/mvg/features/SiftAnatomyDetect.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <utility>
#include <vector>

namespace cudasift {

namespace {

namespace anatomy = mvg::features::anatomy;

constexpr int kBlock = 256;

// A refined extremum and the scan position (scale, row, column) of its candidate.
struct ExtremumRecord
{
    long long key;
    anatomy::Extremum e;
};

__device__ inline int clampIndex(int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }

__global__ void SeedKernel(const unsigned char *in, int width, int height, float factor, bool resample, float *out,
                           int seedWidth, int seedHeight)
{
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y;
    if (x >= seedWidth || y >= seedHeight)
        return;
    out[std::size_t(y) * seedWidth + x] = resample ? anatomy::seedSample(in, width, height, factor, x, y)
                                                   : float(in[std::size_t(y) * width + x]) / 255.0f;
}

// Rows: sum over k of tap k times the pixel x + k - radius (clamped), from k = 0.
__global__ void BlurRowsKernel(const float *in, float *out, int width, int height, const float *taps, int radius)
{
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y;
    if (x >= width || y >= height)
        return;
    const float *row = in + std::size_t(y) * width;
    float sum = 0.0f;
    for (int k = 0; k <= 2 * radius; ++k)
        sum += taps[k] * row[clampIndex(x + k - radius, width)];
    out[std::size_t(y) * width + x] = sum;
}

// Columns: accumulated from 0 over the rows y - radius .. y + radius (clamped).
__global__ void BlurColumnsKernel(const float *in, float *out, int width, int height, const float *taps, int radius)
{
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y;
    if (x >= width || y >= height)
        return;
    float sum = 0.0f;
    for (int k = -radius; k <= radius; ++k)
        sum += taps[k + radius] * in[std::size_t(clampIndex(y + k, height)) * width + x];
    out[std::size_t(y) * width + x] = sum;
}

__global__ void DifferenceKernel(const float *above, const float *below, float *out, long long n)
{
    const long long i = (long long)blockIdx.x * blockDim.x + threadIdx.x;
    if (i < n)
        out[i] = above[i] - below[i];
}

__global__ void SubsampleKernel(const float *in, int width, float *out, int outWidth, int outHeight)
{
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y;
    if (x < outWidth && y < outHeight)
        out[std::size_t(y) * outWidth + x] = in[std::size_t(2 * y) * width + 2 * x];
}

// One thread per interior pixel of the scales 1 .. scales; the records beyond
// the capacity are counted, not written.
__global__ void DetectKernel(anatomy::DogStack dog, int scales, float threshold, float edge, ExtremumRecord *out,
                             unsigned int *counter, unsigned int capacity)
{
    const int x = blockIdx.x * blockDim.x + threadIdx.x + 1;
    const int y = blockIdx.y + 1;
    const int s = blockIdx.z + 1;
    if (x > dog.width - 2 || y > dog.height - 2)
        return;
    anatomy::Extremum e;
    if (!anatomy::isCandidate(dog, s, x, y, threshold) || !anatomy::refine(dog, s, x, y, scales, threshold, edge, e))
        return;
    if (!anatomy::insideBy(dog.width, dog.height, e.x, e.y, anatomy::kBorder))
        return;
    const unsigned int slot = atomicAdd(counter, 1u);
    if (slot < capacity)
        out[slot] = {((long long)s * dog.height + y) * dog.width + x, e};
}

// The blurred levels of one octave, one after the other.
struct OctaveLevels
{
    const float *data;
    long long planeStride;
    int width;
    int height;
    int scales;
    // The level that describes an extremum.
    __device__ anatomy::PlaneView viewFor(const anatomy::Extremum &e) const
    {
        return {data + anatomy::describedLevel(e.scale, scales) * planeStride, width, height, width};
    }
};

__global__ void OrientKernel(OctaveLevels levels, const ExtremumRecord *records, int n, float *thetas, int *counts)
{
    const int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n)
        return;
    const anatomy::Extremum e = records[i].e;
    counts[i] = anatomy::orientations(levels.viewFor(e), e.x, e.y, anatomy::keypointSigma(e.scale, levels.scales),
                                      thetas + std::size_t(i) * anatomy::kOriBins);
}

__global__ void DescribeKernel(OctaveLevels levels, const ExtremumRecord *records, int n, const float *thetas,
                               const int *counts, const int *offsets, float *descriptors)
{
    const int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n)
        return;
    const anatomy::Extremum e = records[i].e;
    const anatomy::PlaneView g = levels.viewFor(e);
    const float sigma = anatomy::keypointSigma(e.scale, levels.scales);
    float raw[128];
    for (int t = 0; t < counts[i]; ++t) {
        anatomy::describe(g, e.x, e.y, sigma, thetas[std::size_t(i) * anatomy::kOriBins + t], raw);
        anatomy::normaliseDescriptor(raw, true, descriptors + std::size_t(offsets[i] + t) * 128);
    }
}

template <class T>
class DeviceArray
{
public:
    DeviceArray() = default;
    ~DeviceArray() { release(); }
    DeviceArray(const DeviceArray &) = delete;
    DeviceArray &operator=(const DeviceArray &) = delete;
    // Keeps the contents only when no growth is needed.
    T *reserve(std::size_t n)
    {
        if (n > mSize) {
            release();
            safeCall(cudaMalloc(reinterpret_cast<void **>(&mData), std::max<std::size_t>(n, 1) * sizeof(T)));
            mSize = n;
        }
        return mData;
    }
    T *data() const { return mData; }
    std::size_t size() const { return mSize; }

private:
    void release()
    {
        if (mData)
            logCall(cudaFree(mData));
        mData = nullptr;
        mSize = 0;
    }
    T *mData = nullptr;
    std::size_t mSize = 0;
};

dim3 rowGrid(int width, int height, int depth = 1) { return dim3(DivUp(width, kBlock), height, depth); }

} // namespace

struct AnatomySiftPipeline::Impl
{
    AnatomySiftConfig config;
    DeviceArray<unsigned char> input;
    DeviceArray<float> levels;  // levelsPerOctave + 3 blurred images
    DeviceArray<float> dog;     // levelsPerOctave + 2 difference images
    DeviceArray<float> scratch; // row pass of the blur, then the next octave's base
    DeviceArray<float> taps;
    DeviceArray<ExtremumRecord> records;
    DeviceArray<unsigned int> counter;
    DeviceArray<float> thetas;
    DeviceArray<int> counts;
    DeviceArray<int> offsets;
    DeviceArray<float> descriptors;
    std::vector<float> hostTaps;

    void blur(const float *in, float *out, int width, int height, float sigma)
    {
        const int radius = anatomy::gaussianTaps(sigma, hostTaps);
        float *deviceTaps = taps.reserve(hostTaps.size());
        safeCall(cudaMemcpy(deviceTaps, hostTaps.data(), hostTaps.size() * sizeof(float), cudaMemcpyHostToDevice));
        float *rows = scratch.data();
        BlurRowsKernel<<<rowGrid(width, height), kBlock>>>(in, rows, width, height, deviceTaps, radius);
        checkMsg("BlurRows() execution failed\n");
        BlurColumnsKernel<<<rowGrid(width, height), kBlock>>>(rows, out, width, height, deviceTaps, radius);
        checkMsg("BlurColumns() execution failed\n");
    }

    // Extrema of one octave whose blurred levels and differences are on the
    // device, in scan order.
    std::vector<ExtremumRecord> detect(int width, int height, long long planeStride)
    {
        const int scales = config.levelsPerOctave;
        const float threshold = config.peakThreshold / scales;
        const anatomy::DogStack stack{dog.data(), width, height, width, planeStride};
        unsigned int found = 0;
        for (unsigned int capacity = unsigned(std::max<std::size_t>(records.size(), 4096));; capacity = found) {
            ExtremumRecord *out = records.reserve(capacity);
            unsigned int *count = counter.reserve(1);
            safeCall(cudaMemset(count, 0, sizeof(unsigned int)));
            DetectKernel<<<rowGrid(width - 2, height - 2, scales), kBlock>>>(stack, scales, threshold,
                                                                             config.edgeLimit, out, count, capacity);
            checkMsg("Detect() execution failed\n");
            safeCall(cudaMemcpy(&found, count, sizeof(unsigned int), cudaMemcpyDeviceToHost));
            if (found <= capacity)
                break;
        }
        std::vector<ExtremumRecord> result(found);
        if (found > 0)
            safeCall(cudaMemcpy(result.data(), records.data(), found * sizeof(ExtremumRecord), cudaMemcpyDeviceToHost));
        std::sort(result.begin(), result.end(),
                  [](const ExtremumRecord &a, const ExtremumRecord &b) { return a.key < b.key; });
        return result;
    }

    // Orientations and descriptors of the octave's extrema, appended to result.
    void describe(const std::vector<ExtremumRecord> &found, int width, int height, long long planeStride,
                  float delta, GpuSiftFeatures &result)
    {
        const int n = int(found.size());
        if (n == 0)
            return;
        const int scales = config.levelsPerOctave;
        safeCall(cudaMemcpy(records.reserve(found.size()), found.data(), found.size() * sizeof(ExtremumRecord),
                            cudaMemcpyHostToDevice));
        float *deviceThetas = thetas.reserve(found.size() * anatomy::kOriBins);
        int *deviceCounts = counts.reserve(found.size());
        const OctaveLevels octave{levels.data(), planeStride, width, height, scales};
        OrientKernel<<<DivUp(n, kBlock), kBlock>>>(octave, records.data(), n, deviceThetas, deviceCounts);
        checkMsg("Orient() execution failed\n");
        std::vector<int> hostCounts(found.size()), hostOffsets(found.size());
        std::vector<float> hostThetas(found.size() * anatomy::kOriBins);
        safeCall(cudaMemcpy(hostCounts.data(), deviceCounts, found.size() * sizeof(int), cudaMemcpyDeviceToHost));
        safeCall(cudaMemcpy(hostThetas.data(), deviceThetas, hostThetas.size() * sizeof(float),
                            cudaMemcpyDeviceToHost));
        std::exclusive_scan(hostCounts.begin(), hostCounts.end(), hostOffsets.begin(), 0);
        const std::size_t oriented = std::size_t(hostOffsets.back()) + std::size_t(hostCounts.back());
        if (oriented == 0)
            return;
        safeCall(cudaMemcpy(offsets.reserve(found.size()), hostOffsets.data(), found.size() * sizeof(int),
                            cudaMemcpyHostToDevice));
        float *deviceDescriptors = descriptors.reserve(oriented * 128);
        DescribeKernel<<<DivUp(n, kBlock), kBlock>>>(octave, records.data(), n, deviceThetas, deviceCounts,
                                                     offsets.data(), deviceDescriptors);
        checkMsg("Describe() execution failed\n");
        const std::size_t firstDescriptor = result.descriptors.size();
        result.descriptors.resize(firstDescriptor + oriented * 128);
        safeCall(cudaMemcpy(result.descriptors.data() + firstDescriptor, deviceDescriptors,
                            oriented * 128 * sizeof(float), cudaMemcpyDeviceToHost));
        for (int i = 0; i < n; ++i) {
            if (hostCounts[i] == 0)
                continue;
            const anatomy::Extremum &e = found[i].e;
            GpuSiftFeature feature;
            feature.x = e.x * delta;
            feature.y = e.y * delta;
            feature.sigma = anatomy::keypointSigma(e.scale, scales) * delta;
            feature.orientationCount = hostCounts[i];
            feature.firstOrientation = int(result.orientations.size());
            const float *t = hostThetas.data() + std::size_t(i) * anatomy::kOriBins;
            result.orientations.insert(result.orientations.end(), t, t + hostCounts[i]);
            result.features.push_back(feature);
        }
    }
};

AnatomySiftPipeline::AnatomySiftPipeline(const AnatomySiftConfig &config) : d(std::make_unique<Impl>())
{
    d->config = config;
    d->config.levelsPerOctave = std::max(1, config.levelsPerOctave);
}

AnatomySiftPipeline::~AnatomySiftPipeline() = default;

bool AnatomySiftPipeline::extract(const unsigned char *pixels, int width, int height, GpuSiftFeatures &result)
{
    result = GpuSiftFeatures();
    int seedWidth = 0, seedHeight = 0;
    seedImageSize(width, height, d->config.downsampling, seedWidth, seedHeight);
    if ((d->config.maxSurfaceWidth > 0 && seedWidth > d->config.maxSurfaceWidth) ||
        (d->config.maxSurfaceHeight > 0 && seedHeight > d->config.maxSurfaceHeight)) {
        std::fprintf(stderr, " Image too large: %d x %d exceeds the device's %d x %d\n", seedWidth, seedHeight,
                     d->config.maxSurfaceWidth, d->config.maxSurfaceHeight);
        return false;
    }
    const int scales = d->config.levelsPerOctave;
    const int octaves = anatomy::octaveCount(seedWidth, seedHeight, d->config.octaves);
    if (width < 1 || height < 1 || octaves == 0)
        return true;

    const std::size_t inputBytes = std::size_t(width) * std::size_t(height);
    const long long plane = (long long)seedWidth * seedHeight;
    safeCall(cudaMemcpy(d->input.reserve(inputBytes), pixels, inputBytes, cudaMemcpyHostToDevice));
    float *levels = d->levels.reserve(std::size_t(plane) * std::size_t(scales + 3));
    d->dog.reserve(std::size_t(plane) * std::size_t(scales + 2));
    float *scratch = d->scratch.reserve(std::size_t(plane));

    const float factor = exp2f(d->config.downsampling);
    SeedKernel<<<rowGrid(seedWidth, seedHeight), kBlock>>>(d->input.data(), width, height, factor,
                                                           d->config.downsampling != 0.0f, levels + plane, seedWidth,
                                                           seedHeight);
    checkMsg("Seed() execution failed\n");
    d->blur(levels + plane, levels, seedWidth, seedHeight, anatomy::seedBlur(factor));

    int w = seedWidth, h = seedHeight;
    for (int o = 0; o < octaves; ++o) {
        const long long planeStride = (long long)w * h;
        if (o > 0) {
            // The new octave's base is every other pixel of the previous octave's level `scales`.
            const int pw = seedWidth >> (o - 1), ph = seedHeight >> (o - 1);
            SubsampleKernel<<<rowGrid(w, h), kBlock>>>(levels + (long long)pw * ph * scales, pw, scratch, w, h);
            checkMsg("Subsample() execution failed\n");
            safeCall(cudaMemcpy(levels, scratch, std::size_t(planeStride) * sizeof(float), cudaMemcpyDeviceToDevice));
        }
        for (int s = 1; s < scales + 3; ++s)
            d->blur(levels + (s - 1) * planeStride, levels + s * planeStride, w, h, anatomy::levelIncrement(s, scales));
        for (int s = 0; s < scales + 2; ++s) {
            DifferenceKernel<<<DivUp(int(planeStride), kBlock), kBlock>>>(
                levels + (s + 1) * planeStride, levels + s * planeStride, d->dog.data() + s * planeStride, planeStride);
            checkMsg("Difference() execution failed\n");
        }
        const std::vector<ExtremumRecord> found = d->detect(w, h, planeStride);
        d->describe(found, w, h, planeStride, factor * float(1 << o), result);
        if (std::min(w, h) / 2 < anatomy::kMinOctaveSide)
            break;
        w /= 2;
        h /= 2;
    }
    keepLargestScales(result, std::size_t(std::max(d->config.maxFeatures, 0)));
    return true;
}

void MakeDeviceCurrent(int device) { cudaSetDevice(device); }

CudaDeviceLimits QueryDeviceLimits(int device)
{
    CudaDeviceLimits limits;
    cudaDeviceProp properties{};
    if (cudaGetDeviceProperties(&properties, device) == cudaSuccess) {
        limits.maxSurfaceWidth = properties.maxSurface2DLayered[0];
        limits.maxSurfaceHeight = properties.maxSurface2DLayered[1];
    }
    std::size_t freeBytes = 0, totalBytes = 0;
    if (cudaMemGetInfo(&freeBytes, &totalBytes) == cudaSuccess)
        limits.totalMemory = totalBytes;
    cudaGetLastError(); // the ignored queries leave no error for later calls
    return limits;
}

int PrintDeviceInformation()
{
    int devices = 0;
    cudaError_t err = cudaGetDeviceCount(&devices);
    if (err == cudaSuccess && devices == 0)
        err = cudaErrorNoDevice;
    if (err != cudaSuccess) {
        cudaGetLastError();
        std::fprintf(stderr, "Cannot count devices\n");
        throw CudaException(cudaGetErrorString(err));
    }
    int current = 0;
    err = cudaGetDevice(&current);
    if (err != cudaSuccess) {
        std::fprintf(stderr, "Cannot get the current device\n");
        throw CudaException(cudaGetErrorString(err));
    }
    std::printf("Device information:\n");
    for (int i = 0; i < devices; ++i) {
        cudaDeviceProp properties{};
        err = cudaGetDeviceProperties(&properties, i);
        if (err != cudaSuccess) {
            std::fprintf(stderr, "Cannot get properties of device %d\n", i);
            throw CudaException(cudaGetErrorString(err));
        }
        std::printf("    Device %d: %s, compute capability %d.%d, %zu MB, %d multiprocessors\n", i, properties.name,
                    properties.major, properties.minor, properties.totalGlobalMem >> 20,
                    properties.multiProcessorCount);
    }
    cudaSetDevice(current);
    return devices;
}

} // namespace cudasift
