#include "align/cudasift/CudaCheck.h"
#include "align/cudasift/MatchArithmetic.h"
#include "align/cudasift/matching.h"

#include <cstdio>

namespace {

__global__ void BuildAndNormalizeSiftPointsKernel(SiftPoint *points, const std::uint8_t *descriptors,
                                                  const float *x, const float *y, int n)
{
    const int i = blockIdx.x * 256 + threadIdx.x;
    if (i < n)
        BuildSiftPoint(points[i], descriptors + std::size_t(i) * 128, x[i], y[i]);
}

__global__ void MarkUnmatchedKernel(SiftPoint *points, int n)
{
    const int i = blockIdx.x * 256 + threadIdx.x;
    if (i < n)
        ResetMatchFields(points[i]);
}

void *scratch(std::size_t bytes, cudaStream_t stream)
{
    void *p = nullptr;
    if (cudaMallocAsync(&p, bytes, stream) == cudaSuccess && p)
        return p;
    cudaGetLastError();
    p = nullptr;
    if (cudaMalloc(&p, bytes) == cudaSuccess)
        return p;
    cudaGetLastError();
    return nullptr;
}

void release(void *p, cudaStream_t stream)
{
    if (p && cudaFreeAsync(p, stream) != cudaSuccess) {
        cudaGetLastError();
        logCall(cudaFree(p));
    }
}

} // namespace

bool UploadAndNormalizeSiftData(SiftPoint *devicePoints, const std::uint8_t *descriptors, const float *x,
                                const float *y, int n, CudaStream stream)
{
    if (n <= 0)
        return true;
    const std::size_t count = std::size_t(n);
    void *d = scratch(count * 128, stream);
    void *dx = scratch(count * 4, stream);
    void *dy = scratch(count * 4, stream);
    const int blocks = DivUp(n, 256);
    if (!d || !dx || !dy) {
        MarkUnmatchedKernel<<<blocks, 256, 0, stream>>>(devicePoints, n);
        checkMsg("MarkUnmatchedKernel() execution failed\n");
        release(d, stream);
        release(dx, stream);
        release(dy, stream);
        std::printf("UploadAndNormalizeSiftData: scratch allocation failed\n");
        return false;
    }
    safeCall(cudaMemcpyAsync(d, descriptors, count * 128, cudaMemcpyHostToDevice, stream));
    safeCall(cudaMemcpyAsync(dx, x, count * 4, cudaMemcpyHostToDevice, stream));
    safeCall(cudaMemcpyAsync(dy, y, count * 4, cudaMemcpyHostToDevice, stream));
    BuildAndNormalizeSiftPointsKernel<<<blocks, 256, 0, stream>>>(
        devicePoints, static_cast<const std::uint8_t *>(d), static_cast<const float *>(dx),
        static_cast<const float *>(dy), n);
    checkMsg("BuildAndNormalizeSiftPointsKernel() execution failed\n");
    release(d, stream);
    release(dx, stream);
    release(dy, stream);
    return true;
}
