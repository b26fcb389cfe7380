#include "align/cudasift/CudaCheck.h"
#include "align/cudasift/HomographyArithmetic.h"
#include "align/cudasift/HomographySamples.h"
#include "align/cudasift/cudaImage.h"
#include "align/cudasift/matching.h"

#include <cstddef>
#include <vector>

namespace {

__global__ void ComputeHomographies(const float *coordinates, const int *samples, float *homographies, int p, int l)
{
    const int j = blockIdx.x * 16 + threadIdx.x;
    if (j >= l)
        return;
    float x1[4], y1[4], x2[4], y2[4], h[8];
    for (int s = 0; s < 4; ++s) {
        const int i = samples[s * l + j];
        x1[s] = coordinates[i];
        y1[s] = coordinates[p + i];
        x2[s] = coordinates[2 * p + i];
        y2[s] = coordinates[3 * p + i];
    }
    HomographyFromSample(x1, y1, x2, y2, h);
    for (int k = 0; k < 8; ++k)
        homographies[k * l + j] = h[k];
}

__global__ void TestHomographies(const float *coordinates, const float *homographies, int *counts, int p, int n,
                                 int l, float squaredThreshold)
{
    __shared__ float h[16][8];
    __shared__ int partial[16][16];
    const int x = threadIdx.x, y = threadIdx.y, base = blockIdx.y * 16;
    if (y < 8)
        h[x][y] = homographies[y * l + base + x];
    __syncthreads();
    int count = 0;
    for (int i = x; i < n; i += 16)
        if (IsHomographyInlier(h[y], coordinates[i], coordinates[p + i], coordinates[2 * p + i],
                               coordinates[3 * p + i], squaredThreshold))
            ++count;
    partial[y][x] = count;
    __syncthreads();
    for (int s = 8; s >= 1; s /= 2) {
        if (x < s)
            partial[y][x] += partial[y][x + s];
        __syncthreads();
    }
    if (y == 0)
        counts[base + x] = partial[x][0];
}

// Device scratch released on every way out.
struct DeviceScratch
{
    void *p = nullptr;
    explicit DeviceScratch(std::size_t bytes) { safeCall(cudaMalloc(&p, bytes)); }
    ~DeviceScratch() { logCall(cudaFree(p)); }
    DeviceScratch(const DeviceScratch &) = delete;
    DeviceScratch &operator=(const DeviceScratch &) = delete;
};

// Copies one 4-byte field of n point records into a dense array.
void gatherField(void *target, const SiftPoint *points, std::size_t offset, int n, cudaMemcpyKind kind)
{
    safeCall(cudaMemcpy2D(target, 4, reinterpret_cast<const char *>(points) + offset, sizeof(SiftPoint), 4,
                          std::size_t(n), kind));
}

} // namespace

double SearchHomography(SiftPointBuffer &points, float *homography, int *inliers, int loops, float minScore,
                        float maxAmbiguity, float thresh)
{
    *inliers = 0;
    for (int k = 0; k < 9; ++k)
        homography[k] = k % 4 == 0 ? 1.0f : 0.0f;
    if (!points.devicePoints)
        return 0.0;
    const int n = points.count;
    if (n < 8)
        return 0.0;
    GpuTimer timer;
    const int l = cudasift::HomographySampleCount(loops);
    const int p = AlignUp(n, 16);

    std::vector<float> scores(static_cast<std::size_t>(n)), ratios(static_cast<std::size_t>(n));
    gatherField(scores.data(), points.devicePoints, offsetof(SiftPoint, score), n, cudaMemcpyDeviceToHost);
    gatherField(ratios.data(), points.devicePoints, offsetof(SiftPoint, secondBestRatio), n, cudaMemcpyDeviceToHost);
    std::vector<std::int32_t> valid;
    for (int i = 0; i < n; ++i)
        if (scores[std::size_t(i)] > minScore && ratios[std::size_t(i)] < maxAmbiguity)
            valid.push_back(i);
    if (valid.size() < 8)
        return timer.read();

    // Our own generator, seeded per call: equal inputs give equal results.
    std::mt19937 random(5489u);
    const cudasift::HomographySamples samples = cudasift::DrawHomographySamples(valid, loops, random);
    DeviceScratch coordinates(std::size_t(p) * 16), sampleTable(std::size_t(l) * 16), homographies(std::size_t(l) * 32);
    safeCall(cudaMemcpy(sampleTable.p, samples.table.data(), std::size_t(l) * 16, cudaMemcpyHostToDevice));
    float *rows = static_cast<float *>(coordinates.p);
    gatherField(rows, points.devicePoints, offsetof(SiftPoint, xpos), n, cudaMemcpyDeviceToDevice);
    gatherField(rows + p, points.devicePoints, offsetof(SiftPoint, ypos), n, cudaMemcpyDeviceToDevice);
    gatherField(rows + 2 * p, points.devicePoints, offsetof(SiftPoint, matchX), n, cudaMemcpyDeviceToDevice);
    gatherField(rows + 3 * p, points.devicePoints, offsetof(SiftPoint, matchY), n, cudaMemcpyDeviceToDevice);

    ComputeHomographies<<<l / 16, 16>>>(rows, static_cast<const int *>(sampleTable.p),
                                        static_cast<float *>(homographies.p), p, l);
    safeCall(cudaDeviceSynchronize());
    checkMsg("ComputeHomographies() execution failed\n");
    TestHomographies<<<dim3(1, l / 16), dim3(16, 16)>>>(rows, static_cast<const float *>(homographies.p),
                                                        static_cast<int *>(sampleTable.p), p, n, l, thresh * thresh);
    safeCall(cudaDeviceSynchronize());
    checkMsg("TestHomographies() execution failed\n");

    std::vector<std::int32_t> counts(static_cast<std::size_t>(l));
    safeCall(cudaMemcpy(counts.data(), sampleTable.p, std::size_t(l) * 4, cudaMemcpyDeviceToHost));
    const int best = cudasift::BestHomographySample(counts.data(), l);
    *inliers = counts[std::size_t(best)];
    safeCall(cudaMemcpy2D(homography, 4, static_cast<const float *>(homographies.p) + best, std::size_t(l) * 4, 4, 8,
                          cudaMemcpyDeviceToHost));
    return timer.read();
}
