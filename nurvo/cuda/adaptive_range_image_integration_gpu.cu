#include "nurvo/cuda/adaptive_range_image_integration_gpu.h"

#include <cuda_runtime.h>

#include <chrono>
#include <iostream>

namespace nurvo::cuda {

namespace {

constexpr const char *kPath = "adaptive_range_image_integration_gpu";
constexpr int kThreads = 512;

__constant__ float const_bin_centers[10];
__constant__ float const_empty_space_weight;
__constant__ unsigned char const_apply_footprint_weight;
__constant__ unsigned char const_apply_kernel_coverage_weight;
__constant__ unsigned char const_add_full_space_vote_to_unvoted;
__constant__ unsigned char const_use_rebalancing_with_reliability;

__device__ const int forward_faces[3] = {5, 3, 1};
__device__ const int backward_faces[3] = {4, 2, 0};

__device__ IntegrationConstants deviceConstants()
{
    IntegrationConstants k;
    for (int b = 0; b < 10; ++b)
        k.binCenters[b] = const_bin_centers[b];
    k.emptySpaceWeight = const_empty_space_weight;
    k.applyFootprintWeight = const_apply_footprint_weight != 0;
    k.applyKernelCoverageWeight = const_apply_kernel_coverage_weight != 0;
    k.addFullSpaceVoteToUnvoted = const_add_full_space_vote_to_unvoted != 0;
    k.useRebalancingWithReliability = const_use_rebalancing_with_reliability != 0;
    return k;
}

} // namespace

#define GRID_STRIDE(i, count) \
    for (unsigned i = blockIdx.x * blockDim.x + threadIdx.x; i < (count); i += blockDim.x * gridDim.x)

__global__ void InitializeU(std::uint32_t count, DeviceImage<std::uint8_t, 10> bins, DeviceImage<float, 1> u)
{
    const IntegrationConstants k = deviceConstants();
    GRID_STRIDE(i, count) initializeUVoxel(k, bins, u, int(i));
}

__global__ void Integrate(std::uint32_t count, float rootSize, float3 origin, DeviceImage<std::int32_t, 3> coords,
                          DeviceImage<std::uint8_t, 1> level, DeviceImage<float, 1> radius,
                          DeviceImage<std::uint8_t, 10> bins, DeviceImage<float, 11> votes, ImagePyramid depth,
                          SrcCamera camera, VoteWidths widths)
{
    const IntegrationConstants k = deviceConstants();
    const float o[3] = {origin.x, origin.y, origin.z};
    GRID_STRIDE(i, count) integrateVoxel(k, camera, depth, widths, rootSize, o, coords, level, radius, bins, votes, int(i));
}

__global__ void MergeRayVotesIntoScratch(std::uint32_t count, DeviceImage<float, 11> viewVotes,
                                         DeviceImage<float, 11> rayVotes, double multiplier, bool ignore,
                                         bool rebalance)
{
    GRID_STRIDE(i, count) mergeRayVotesVoxel(viewVotes, rayVotes, multiplier, ignore, rebalance, int(i));
}

__global__ void ApplyWeightsToBins(std::uint32_t count, DeviceImage<std::uint8_t, 10> bins,
                                   DeviceImage<float, 11> votes)
{
    const IntegrationConstants k = deviceConstants();
    GRID_STRIDE(i, count) applyWeightsToBinsVoxel(k, bins, votes, int(i));
}

// Diagnostic: the histogram totals of the voxels a thread visits (launch with one thread for a whole set).
__global__ void PrintBinStats(std::uint32_t count, DeviceImage<std::uint8_t, 10> bins)
{
    unsigned long long sums[10] = {};
    GRID_STRIDE(i, count)
    for (int b = 0; b < 10; ++b)
        sums[b] += bins(int(i), 0, b);
    unsigned long long total = 0;
    for (int b = 0; b < 10; ++b)
        total += sums[b];
    for (int b = 0; b < 10; ++b)
        printf("Bin %d: %d (%f%%)\n", b, int(sums[b]), total ? 100.0 * double(sums[b]) / double(total) : 0.0);
}

__global__ void InitExtrapolatedValues(std::uint32_t count, DeviceImage<float, 1> u, DeviceImage<float, 1> uBar,
                                       DeviceImage<HalfBits, 3> w, DeviceImage<HalfBits, 3> wBar)
{
    GRID_STRIDE(i, count) initExtrapolatedValuesVoxel(u, uBar, w, wBar, int(i));
}

__global__ void TGV_DualStepP(std::uint32_t count, DeviceImage<std::int32_t, 4> nb, DeviceImage<std::uint8_t, 1> level,
                              DeviceImage<HalfBits, 3> p, DeviceImage<float, 1> uBar, DeviceImage<HalfBits, 3> wBar,
                              float sigma, float alpha1)
{
    GRID_STRIDE(i, count) tgvDualStepPVoxel(nb, level, p, uBar, wBar, sigma, alpha1, forward_faces, int(i));
}

__global__ void TV_DualStepP(std::uint32_t count, DeviceImage<std::int32_t, 4> nb, DeviceImage<std::uint8_t, 1> level,
                             DeviceImage<HalfBits, 3> p, DeviceImage<float, 1> uBar, float sigma)
{
    GRID_STRIDE(i, count) tvDualStepPVoxel(nb, level, p, uBar, sigma, forward_faces, int(i));
}

__global__ void DualStepR(std::uint32_t count, DeviceImage<std::int32_t, 4> nb, DeviceImage<std::uint8_t, 1> level,
                          DeviceImage<HalfBits, 6> r, DeviceImage<HalfBits, 3> wBar, float sigma, float alpha0)
{
    GRID_STRIDE(i, count) dualStepRVoxel(nb, level, r, wBar, sigma, alpha0, forward_faces, int(i));
}

__global__ void PrimalStepU(std::uint32_t count, DeviceImage<std::int32_t, 4> nb, DeviceImage<std::uint8_t, 1> level,
                            DeviceImage<std::uint8_t, 10> bins, DeviceImage<HalfBits, 3> p, DeviceImage<float, 1> u,
                            DeviceImage<float, 1> uBar, float tau, float lambda, float theta, float epsilon)
{
    const IntegrationConstants k = deviceConstants();
    GRID_STRIDE(i, count) primalStepUVoxel(k, nb, level, bins, p, u, uBar, {tau, lambda, theta, epsilon}, int(i));
}

__global__ void PrimalStepR(std::uint32_t count, DeviceImage<std::int32_t, 4> nb, DeviceImage<std::uint8_t, 1> level,
                            DeviceImage<HalfBits, 6> r, DeviceImage<HalfBits, 3> p, DeviceImage<HalfBits, 3> w,
                            DeviceImage<HalfBits, 3> wBar, float tau, float theta)
{
    GRID_STRIDE(i, count) primalStepRVoxel(nb, level, r, p, w, wBar, tau, theta, backward_faces, int(i));
}

__global__ void ComputePrimalResidual(std::uint32_t count, DeviceImage<float, 1> u, DeviceImage<float, 1> uBar,
                                      DeviceImage<HalfBits, 3> w, DeviceImage<HalfBits, 3> wBar, float scale,
                                      float *accU, float *accW)
{
    extern __shared__ float slots[];
    float *su = slots, *sw = slots + blockDim.x;
    float au = 0.f, aw = 0.f;
    GRID_STRIDE(i, count) primalResidualVoxel(u, uBar, w, wBar, scale, int(i), au, aw);
    su[threadIdx.x] = au;
    sw[threadIdx.x] = aw;
    __syncthreads();
    for (unsigned s = blockDim.x / 2; s > 0; s /= 2) {
        if (threadIdx.x < s) {
            su[threadIdx.x] += su[threadIdx.x + s];
            sw[threadIdx.x] += sw[threadIdx.x + s];
        }
        __syncthreads();
    }
    if (threadIdx.x == 0) {
        atomicAdd(accU, su[0]);
        atomicAdd(accW, sw[0]);
    }
}

namespace {

unsigned blocks(std::uint32_t count) { return (count + kThreads - 1) / kThreads; }

// Tests the launch, synchronises the device and tests again.
void finishLaunch(const char *function, int line)
{
    checkCuda(cudaGetLastError(), kPath, function, line);
    checkCuda(cudaDeviceSynchronize(), kPath, function, line);
}

} // namespace

namespace adaptive_runtime {
void setDevice(int device, const char *path, const char *function, int line)
{
    checkCuda(cudaSetDevice(device), path, function, line);
}
void synchronize(const char *path, const char *function, int line)
{
    checkCuda(cudaDeviceSynchronize(), path, function, line);
}
void checkLastError(const char *path, const char *function, int line)
{
    checkCuda(cudaGetLastError(), path, function, line);
}
} // namespace adaptive_runtime

namespace adaptive_kernels {

void uploadConstants(const IntegrationConstants &k)
{
    const unsigned char footprint = k.applyFootprintWeight, full = k.addFullSpaceVoteToUnvoted,
                        rebalance = k.useRebalancingWithReliability, coverage = k.applyKernelCoverageWeight;
    cudaMemcpyToSymbol(const_bin_centers, k.binCenters, sizeof k.binCenters);
    cudaMemcpyToSymbol(const_empty_space_weight, &k.emptySpaceWeight, sizeof(float));
    cudaMemcpyToSymbol(const_apply_footprint_weight, &footprint, 1);
    cudaMemcpyToSymbol(const_add_full_space_vote_to_unvoted, &full, 1);
    cudaMemcpyToSymbol(const_use_rebalancing_with_reliability, &rebalance, 1);
    cudaMemcpyToSymbol(const_apply_kernel_coverage_weight, &coverage, 1);
    checkCuda(cudaGetLastError(), kPath, "initializeConstantMemory", __LINE__);
}

void initializeU(std::uint32_t count, DeviceImage<std::uint8_t, 10> bins, DeviceImage<float, 1> u)
{
    InitializeU<<<blocks(count), kThreads>>>(count, bins, u);
    finishLaunch("initialize", __LINE__);
}

void integrate(std::uint32_t count, const SrcCamera &camera, const ImagePyramid &depth, VoteWidths widths,
               float rootSize, const float *origin, DeviceImage<std::int32_t, 3> coords,
               DeviceImage<std::uint8_t, 1> level, DeviceImage<float, 1> radius, DeviceImage<std::uint8_t, 10> bins,
               DeviceImage<float, 11> votes)
{
    Integrate<<<blocks(count), kThreads>>>(count, rootSize, make_float3(origin[0], origin[1], origin[2]), coords,
                                           level, radius, bins, votes, depth, camera, widths);
    finishLaunch("integrate", __LINE__);
}

void mergeRayVotes(std::uint32_t count, DeviceImage<float, 11> viewVotes, DeviceImage<float, 11> rayVotes,
                   double multiplier, bool ignoreViewVotesWhereRays, bool rebalance)
{
    MergeRayVotesIntoScratch<<<blocks(count), kThreads>>>(count, viewVotes, rayVotes, multiplier,
                                                          ignoreViewVotesWhereRays, rebalance);
    finishLaunch("mergeRayVotes", __LINE__);
}

void applyWeightsToBins(std::uint32_t count, DeviceImage<std::uint8_t, 10> bins, DeviceImage<float, 11> votes)
{
    ApplyWeightsToBins<<<blocks(count), kThreads>>>(count, bins, votes);
    finishLaunch("applyWeightsToBins", __LINE__);
}

float primalResidual(const RecordImages &m, float scale)
{
    constexpr const char *fn = "computePrimalResidual";
    float *accU = nullptr, *accW = nullptr;
    checkCuda(cudaMalloc(&accU, sizeof(float)), kPath, fn, __LINE__);
    checkCuda(cudaMalloc(&accW, sizeof(float)), kPath, fn, __LINE__);
    checkCuda(cudaMemset(accU, 0, sizeof(float)), kPath, fn, __LINE__);
    checkCuda(cudaMemset(accW, 0, sizeof(float)), kPath, fn, __LINE__);
    ComputePrimalResidual<<<blocks(m.count), kThreads, 2 * kThreads * sizeof(float)>>>(m.count, m.u, m.uBar, m.w,
                                                                                        m.wBar, scale, accU, accW);
    checkCuda(cudaGetLastError(), kPath, fn, __LINE__);
    checkCuda(cudaDeviceSynchronize(), kPath, fn, __LINE__);
    float u = 0.f, w = 0.f;
    checkCuda(cudaMemcpy(&u, accU, sizeof(float), cudaMemcpyDeviceToHost), kPath, fn, __LINE__);
    checkCuda(cudaMemcpy(&w, accW, sizeof(float), cudaMemcpyDeviceToHost), kPath, fn, __LINE__);
    checkCuda(cudaFree(accU), kPath, fn, __LINE__);
    checkCuda(cudaFree(accW), kPath, fn, __LINE__);
    return (sqrtf(u) + sqrtf(w)) / float(m.count);
}

void optimizeRecord(const RecordImages &m, const StepSettings &s, std::uint64_t iterations, bool printResiduals)
{
    constexpr const char *fn = "optimize";
    const std::uint32_t N = m.count;
    InitExtrapolatedValues<<<blocks(m.capacity), kThreads>>>(m.capacity, m.u, m.uBar, m.w, m.wBar);
    finishLaunch(fn, __LINE__);
    cudaStream_t a, b;
    checkCuda(cudaStreamCreate(&a), kPath, fn, __LINE__);
    checkCuda(cudaStreamCreate(&b), kPath, fn, __LINE__);
    const auto start = std::chrono::system_clock::now();
    for (std::uint64_t it = 0; it < iterations; ++it) {
        TGV_DualStepP<<<blocks(N), kThreads, 0, a>>>(N, m.neighbors, m.level, m.p, m.uBar, m.wBar, s.sigma, s.alpha1);
        checkCuda(cudaGetLastError(), kPath, fn, __LINE__);
        DualStepR<<<blocks(N), kThreads, 0, b>>>(N, m.neighbors, m.level, m.r, m.wBar, s.sigma, s.alpha0);
        checkCuda(cudaGetLastError(), kPath, fn, __LINE__);
        PrimalStepU<<<blocks(N), kThreads, 0, a>>>(N, m.neighbors, m.level, m.bins, m.p, m.u, m.uBar, s.tau, s.lambda,
                                                   s.theta, s.epsilon);
        checkCuda(cudaGetLastError(), kPath, fn, __LINE__);
        checkCuda(cudaStreamSynchronize(a), kPath, fn, __LINE__);
        PrimalStepR<<<blocks(N), kThreads, 0, b>>>(N, m.neighbors, m.level, m.r, m.p, m.w, m.wBar, s.tau, s.theta);
        checkCuda(cudaGetLastError(), kPath, fn, __LINE__);
        checkCuda(cudaStreamSynchronize(b), kPath, fn, __LINE__);
        if (printResiduals && std::uint32_t(it) % 50 == 0) {
            const float res = primalResidual(m, 1.f / s.theta);
            std::cout << "iter: " << std::int32_t(it) << " residual=" << double(res) << std::endl;
        }
    }
    checkCuda(cudaDeviceSynchronize(), kPath, fn, __LINE__);
    checkCuda(cudaStreamDestroy(a), kPath, fn, __LINE__);
    checkCuda(cudaStreamDestroy(b), kPath, fn, __LINE__);
    const double seconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now() - start).count() / 1e9;
    std::cout << "Time taken: " << seconds << " seconds" << std::endl;
}

} // namespace adaptive_kernels

} // namespace nurvo::cuda
