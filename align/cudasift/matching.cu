#include "align/cudasift/CudaCheck.h"
#include "align/cudasift/MatchArithmetic.h"
#include "align/cudasift/matching.h"

#include <cublas_v2.h>
#include <dlfcn.h>

#include <map>
#include <string>

namespace {

constexpr int kChunkRows = 512;

__global__ void ConvertDescToHalfKernel(const SiftPoint *points, std::uint16_t *half, int n)
{
    const int i = blockIdx.x * 256 + threadIdx.x;
    if (i >= n)
        return;
    for (int k = 0; k < 128; ++k)
        half[std::size_t(i) * 128 + k] = FloatToHalfBits(points[i].data[k]);
}

__global__ void InitBwdKernel(float *best, float *second, int *index, int m)
{
    const int j = blockIdx.x * 256 + threadIdx.x;
    if (j < m) {
        best[j] = 0.0f;
        second[j] = 0.0f;
        index[j] = -1;
    }
}

// One block per chunk row: 256 strided scans, then a tree merge.
__global__ void FwdRowReduceKernel(const float *chunk, int m, int c, SiftPoint *first, const SiftPoint *second)
{
    __shared__ float sBest[256];
    __shared__ float sSecond[256];
    __shared__ int sIndex[256];
    const int t = threadIdx.x;
    const float *row = chunk + std::size_t(blockIdx.x) * m;
    BestMatch own;
    for (int j = t; j < m; j += 256)
        UpdateBestMatch(own, row[j], j);
    sBest[t] = own.best;
    sSecond[t] = own.second;
    sIndex[t] = own.index;
    __syncthreads();
    for (int s = 1; s < 256; s *= 2) {
        if (t % (2 * s) == 0) {
            BestMatch into{sBest[t], sSecond[t], sIndex[t]};
            const BestMatch other{sBest[t + s], sSecond[t + s], sIndex[t + s]};
            MergeBestMatch(into, other);
            sBest[t] = into.best;
            sSecond[t] = into.second;
            sIndex[t] = into.index;
        }
        __syncthreads();
    }
    if (t == 0)
        WriteMatchFields(first[c + blockIdx.x], BestMatch{sBest[0], sSecond[0], sIndex[0]}, second, m);
}

__global__ void BwdColAccumKernel(const float *chunk, int rows, int m, int c, float *best, float *second, int *index)
{
    const int j = blockIdx.x * 256 + threadIdx.x;
    if (j >= m)
        return;
    BestMatch state{best[j], second[j], index[j]};
    for (int r = 0; r < rows; ++r)
        UpdateBestMatch(state, chunk[std::size_t(r) * m + j], c + r);
    best[j] = state.best;
    second[j] = state.second;
    index[j] = state.index;
}

__global__ void BwdWriteKernel(const float *best, const float *second, const int *index, int m, SiftPoint *secondPoints,
                               const SiftPoint *firstPoints, int n)
{
    const int j = blockIdx.x * 256 + threadIdx.x;
    if (j < m)
        WriteMatchFields(secondPoints[j], BestMatch{best[j], second[j], index[j]}, firstPoints, n);
}

__global__ void CleanMatches(SiftPoint *points, int n)
{
    const int i = blockIdx.x * 64 + threadIdx.x;
    if (i < n)
        points[i].score = 0.0f;
}

__device__ inline float descriptorValue(const SiftPoint *points, const std::uint16_t *half, int i, int k)
{
    return half ? HalfBitsToFloat(half[std::size_t(i) * 128 + k]) : points[i].data[k];
}

// Tiled search, 32 first-list points per block of 32 x 8 threads. The last
// tile may be partial: its missing points are masked, never compared.
__global__ void FindMaxCorr10(SiftPoint *first, const SiftPoint *second, const std::uint16_t *firstHalf,
                              const std::uint16_t *secondHalf, int n, int m)
{
    __shared__ float a[32 * 128];
    __shared__ float b[32 * 128];
    __shared__ float pBest[8 * 32];
    __shared__ float pSecond[8 * 32];
    __shared__ int pIndex[8 * 32];
    const int u = threadIdx.y * 32 + threadIdx.x;
    const int base = blockIdx.x * 32;
    for (int e = u; e < 32 * 128; e += 256)
        a[e] = descriptorValue(first, firstHalf, min(base + e / 128, n - 1), e % 128);
    const int g = u / 16;
    const int h = u % 16;
    BestMatch m0, m1;
    for (int tile = 0; tile < m; tile += 32) {
        __syncthreads();
        for (int e = u; e < 32 * 128; e += 256)
            b[e] = descriptorValue(second, secondHalf, min(tile + e / 128, m - 1), e % 128);
        __syncthreads();
        if (u < 128) {
            for (int q = 0; q < 4; ++q) {
                const int j = 4 * g + q;
                if (tile + j >= m)
                    break;
                float d0 = 0.0f, d1 = 0.0f;
                for (int k = 0; k < 128; ++k) {
                    d0 = fmaf(a[h * 128 + k], b[j * 128 + k], d0);
                    d1 = fmaf(a[(h + 16) * 128 + k], b[j * 128 + k], d1);
                }
                UpdateBestMatch(m0, d0, tile + j);
                UpdateBestMatch(m1, d1, tile + j);
            }
        }
    }
    if (u < 128) {
        pBest[g * 32 + h] = m0.best;
        pSecond[g * 32 + h] = m0.second;
        pIndex[g * 32 + h] = m0.index;
        pBest[g * 32 + h + 16] = m1.best;
        pSecond[g * 32 + h + 16] = m1.second;
        pIndex[g * 32 + h + 16] = m1.index;
    }
    __syncthreads();
    const int x = threadIdx.x;
    if (threadIdx.y == 0 && base + x < n) {
        BestMatch current{pBest[x], pSecond[x], pIndex[x]};
        for (int p = 1; p < 8; ++p)
            MergeTilePartial(current, BestMatch{pBest[p * 32 + x], pSecond[p * 32 + x], pIndex[p * 32 + x]});
        WriteMatchFields(first[base + x], current, second, m);
    }
}

__global__ void ExtractMatchesKernel(const SiftPoint *points, int *indices, float *ratios, float *scores, int n)
{
    const int i = blockIdx.x * 256 + threadIdx.x;
    if (i < n) {
        indices[i] = points[i].matchIndex;
        ratios[i] = points[i].secondBestRatio;
        scores[i] = points[i].score;
    }
}

// cuBLAS, loaded at the first product: linking it would map its libraries
// into every program at start-up. Without it the tiled search runs.
struct BlasApi
{
    cublasStatus_t (*create)(cublasHandle_t *) = nullptr;
    cublasStatus_t (*setMathMode)(cublasHandle_t, cublasMath_t) = nullptr;
    cublasStatus_t (*setStream)(cublasHandle_t, cudaStream_t) = nullptr;
    cublasStatus_t (*gemmEx)(cublasHandle_t, cublasOperation_t, cublasOperation_t, int, int, int, const void *,
                             const void *, cudaDataType, int, const void *, cudaDataType, int, const void *, void *,
                             cudaDataType, int, cublasComputeType_t, cublasGemmAlgo_t) = nullptr;
    cublasStatus_t (*destroy)(cublasHandle_t) = nullptr;
    bool loaded() const { return create && setMathMode && setStream && gemmEx && destroy; }
};

template <typename F>
void bind(void *library, const char *name, F &function)
{
    function = reinterpret_cast<F>(dlsym(library, name));
}

const BlasApi &blasApi()
{
    static const BlasApi api = [] {
        BlasApi loaded;
        const std::string soname = "libcublas.so." + std::to_string(CUBLAS_VER_MAJOR);
        void *library = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            library = dlopen((std::string(KORVENDA_CUBLAS_DIR) + "/" + soname).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library) {
            bind(library, "cublasCreate_v2", loaded.create);
            bind(library, "cublasSetMathMode", loaded.setMathMode);
            bind(library, "cublasSetStream_v2", loaded.setStream);
            bind(library, "cublasGemmEx", loaded.gemmEx);
            bind(library, "cublasDestroy_v2", loaded.destroy);
        }
        return loaded;
    }();
    return api;
}

// The calling thread's cuBLAS handle for the current device; null when its
// creation failed (never retried on that thread and device).
struct ThreadBlasHandles
{
    std::map<int, cublasHandle_t> handles;
    ~ThreadBlasHandles()
    {
        for (auto &entry : handles)
            if (entry.second)
                blasApi().destroy(entry.second);
    }
};

cublasHandle_t threadBlasHandle()
{
    thread_local ThreadBlasHandles perThread;
    int device = 0;
    safeCall(cudaGetDevice(&device));
    auto found = perThread.handles.find(device);
    if (found != perThread.handles.end())
        return found->second;
    const BlasApi &api = blasApi();
    cublasHandle_t handle = nullptr;
    if (api.loaded() && api.create(&handle) == CUBLAS_STATUS_SUCCESS)
        api.setMathMode(handle, CUBLAS_TENSOR_OP_MATH);
    else
        handle = nullptr;
    perThread.handles[device] = handle;
    return handle;
}

// Stream-ordered scratch; null when unavailable.
template <typename T>
T *scratch(std::size_t count, cudaStream_t stream)
{
    void *p = nullptr;
    if (cudaMallocAsync(&p, count * sizeof(T), stream) != cudaSuccess) {
        cudaGetLastError();
        return nullptr;
    }
    return static_cast<T *>(p);
}

void release(void *p, cudaStream_t stream)
{
    if (p)
        logCall(cudaFreeAsync(p, stream));
}

bool usable(const SiftPointBuffer &points) { return points.count > 0 && points.devicePoints; }

} // namespace

void MatchForward(SiftPointBuffer &first, SiftPointBuffer &second, CudaStream stream)
{
    if (!usable(first) || !usable(second))
        return;
    const int n = first.count, m = second.count;
    CleanMatches<<<DivUp(n, 64), 64, 0, stream>>>(first.devicePoints, n);
    checkMsg("CleanMatches() execution failed\n");
    std::uint16_t *firstHalf = scratch<std::uint16_t>(std::size_t(n) * 128, stream);
    std::uint16_t *secondHalf = firstHalf ? scratch<std::uint16_t>(std::size_t(m) * 128, stream) : nullptr;
    if (!secondHalf) {
        release(firstHalf, stream);
        firstHalf = nullptr;
    } else {
        ConvertDescToHalfKernel<<<DivUp(n, 256), 256, 0, stream>>>(first.devicePoints, firstHalf, n);
        checkMsg("ConvertDescToHalfKernel() execution failed\n");
        ConvertDescToHalfKernel<<<DivUp(m, 256), 256, 0, stream>>>(second.devicePoints, secondHalf, m);
        checkMsg("ConvertDescToHalfKernel() execution failed\n");
    }
    FindMaxCorr10<<<DivUp(n, 32), dim3(32, 8), 0, stream>>>(first.devicePoints, second.devicePoints, firstHalf,
                                                             secondHalf, n, m);
    checkMsg("FindMaxCorr10() execution failed\n");
    release(firstHalf, stream);
    release(secondHalf, stream);
}

void MatchBidirectional(SiftPointBuffer &first, SiftPointBuffer &second, CudaStream stream)
{
    if (!usable(first) || !usable(second))
        return;
    const int n = first.count, m = second.count;
    const std::size_t mm = std::size_t(m);
    cublasHandle_t handle = threadBlasHandle();
    bool ok = handle != nullptr;
    std::uint16_t *firstHalf = nullptr, *secondHalf = nullptr;
    float *chunk = nullptr, *best = nullptr, *secondBest = nullptr;
    int *index = nullptr;
    if (ok) {
        firstHalf = scratch<std::uint16_t>(std::size_t(n) * 128, stream);
        secondHalf = scratch<std::uint16_t>(mm * 128, stream);
        chunk = scratch<float>(mm * kChunkRows, stream);
        best = scratch<float>(mm, stream);
        secondBest = scratch<float>(mm, stream);
        index = scratch<int>(mm, stream);
        ok = firstHalf && secondHalf && chunk && best && secondBest && index;
    }
    if (ok) {
        ConvertDescToHalfKernel<<<DivUp(n, 256), 256, 0, stream>>>(first.devicePoints, firstHalf, n);
        checkMsg("ConvertDescToHalfKernel() execution failed\n");
        ConvertDescToHalfKernel<<<DivUp(m, 256), 256, 0, stream>>>(second.devicePoints, secondHalf, m);
        checkMsg("ConvertDescToHalfKernel() execution failed\n");
        InitBwdKernel<<<DivUp(m, 256), 256, 0, stream>>>(best, secondBest, index, m);
        checkMsg("InitBwdKernel() execution failed\n");
        blasApi().setStream(handle, stream);
        const float alpha = 1.0f, beta = 0.0f;
        for (int c = 0; ok && c < n; c += kChunkRows) {
            const int rows = n - c < kChunkRows ? n - c : kChunkRows;
            ok = blasApi().gemmEx(handle, CUBLAS_OP_T, CUBLAS_OP_N, m, rows, 128, &alpha, secondHalf, CUDA_R_16F, 128,
                              firstHalf + std::size_t(c) * 128, CUDA_R_16F, 128, &beta, chunk, CUDA_R_32F, m,
                              CUBLAS_COMPUTE_32F, CUBLAS_GEMM_DEFAULT) == CUBLAS_STATUS_SUCCESS;
            if (!ok)
                break;
            FwdRowReduceKernel<<<rows, 256, 0, stream>>>(chunk, m, c, first.devicePoints, second.devicePoints);
            checkMsg("FwdRowReduceKernel() execution failed\n");
            BwdColAccumKernel<<<DivUp(m, 256), 256, 0, stream>>>(chunk, rows, m, c, best, secondBest, index);
            checkMsg("BwdColAccumKernel() execution failed\n");
        }
        if (ok) {
            BwdWriteKernel<<<DivUp(m, 256), 256, 0, stream>>>(best, secondBest, index, m, second.devicePoints,
                                                               first.devicePoints, n);
            checkMsg("BwdWriteKernel() execution failed\n");
        }
    }
    for (void *p : {static_cast<void *>(firstHalf), static_cast<void *>(secondHalf), static_cast<void *>(chunk),
                    static_cast<void *>(best), static_cast<void *>(secondBest), static_cast<void *>(index)})
        release(p, stream);
    if (!ok) {
        MatchForward(first, second, stream);
        MatchForward(second, first, stream);
    }
}

void ExtractMatchFields(SiftPointBuffer &points, int *indices, float *ratios, float *scores, CudaStream stream)
{
    if (points.count == 0)
        return;
    ExtractMatchesKernel<<<(points.count + 255) / 256, 256, 0, stream>>>(points.devicePoints, indices, ratios, scores,
                                                                         points.count);
    checkMsg("ExtractMatchesKernel() execution failed\n");
}
