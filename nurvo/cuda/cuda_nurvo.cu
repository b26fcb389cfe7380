// The GPU PatchMatch solver's device module: constant parameters, kernels and
// the solver steps that launch them.
#include "nurvo/cuda/GpuModelParameters.h"
#include "nurvo/cuda/NURVO_CUDA.h"
#include "nurvo/cuda/cuda_common.h"

#include <cuda_runtime.h>

#include <cmath>

namespace nurvo::cuda {

namespace {
constexpr const char *kPath = "nurvo/cuda/cuda_nurvo";
constexpr int K = 5;
constexpr int kCacheWidth = 32 + 2 * K;
} // namespace

__constant__ ushort2 Ref_size;
__constant__ ushort2 Src_size;
__constant__ float2 Ref_depth_range;
__constant__ unsigned int Ref_sources;
__constant__ float Ref_K[9];
__constant__ float Ref_Kinv[9];
__constant__ float Src_data[30 * kMaxGpuSources];
__constant__ unsigned int Options_MonteCarloSamples;
__constant__ float SweepOptions_StateTransitionProbability;
__constant__ float SweepOptions_Perturbation;
__constant__ float PhotometricConsistency_ColorDispersionNormalization;
__constant__ float PhotometricConsistency_SpatialDispersionNormalization;
__constant__ float MessageCalculator_ColorSimilarityNormalization;
__constant__ float MessageCalculator_VisibilityProbabilityNormalization;
__constant__ float Priors_IncidentPriorNormalization;
__constant__ float Priors_TriangulationPriorNormalization;
__constant__ float Priors_MinTriangulationPrior;

__device__ ModelParameters modelParameters()
{
    return {PhotometricConsistency_ColorDispersionNormalization,
            PhotometricConsistency_SpatialDispersionNormalization,
            MessageCalculator_ColorSimilarityNormalization,
            MessageCalculator_VisibilityProbabilityNormalization,
            Priors_IncidentPriorNormalization,
            Priors_TriangulationPriorNormalization,
            Priors_MinTriangulationPrior};
}

__device__ Vec3 rayRef(int x, int y)
{
    return multiply(Ref_Kinv, Vec3{static_cast<float>(x), static_cast<float>(y), 1.f});
}
__device__ Vec3 unprojectRef(int x, int y, float d) { return d * rayRef(x, y); }
__device__ const float *srcK(int s) { return Src_data + 30 * s; }
__device__ const float *srcR(int s) { return Src_data + 30 * s + 18; }
__device__ const float *srcT(int s) { return Src_data + 30 * s + 27; }
// -R^T t.
__device__ Vec3 centerSrc(int s)
{
    const float *R = srcR(s), *t = srcT(s);
    return Vec3{-(R[0] * t[0] + R[1] * t[1] + R[2] * t[2]), -(R[3] * t[0] + R[4] * t[1] + R[5] * t[2]),
                -(R[6] * t[0] + R[7] * t[1] + R[8] * t[2])};
}
__device__ void projectSrc(Vec3 X, int s, float &u, float &v)
{
    const Vec3 Y = multiply(srcR(s), X) + Vec3{srcT(s)[0], srcT(s)[1], srcT(s)[2]};
    const Vec3 p = multiply(srcK(s), Y);
    u = p.x / p.z;
    v = p.y / p.z;
}

struct GlobalReference
{
    DeviceImage<float, 1> image;
    __device__ float operator()(int x, int y) const { return image(x, y); }
};

// The sweep's row cache: rows y - K .. y + K over columns c0 - K .. c0 + 31 + K.
struct CachedReference
{
    const float (*cache)[kCacheWidth];
    int c0;
    int y;
    __device__ float operator()(int xx, int yy) const { return cache[yy - y + K][xx - c0 + K]; }
};

struct SourceLayer
{
    cudaTextureObject_t texture;
    int layer;
    __device__ float operator()(float u, float v) const { return tex2DLayered<float>(texture, u, v, layer); }
};

template <class Reference>
__device__ float computeColorSimilarity(int x, int y, int s, Vec3 n, float d, const Reference &ref,
                                        DeviceImage<float, 2> ncc, cudaTextureObject_t texture)
{
    const Vec3 X = unprojectRef(x, y, d);
    float u = 0.f, v = 0.f;
    projectSrc(X, s, u, v);
    if (fminf(u, v) < 0.f || u >= Src_size.x || v >= Src_size.y)
        return -1.f;
    float H[9];
    planeHomography(srcK(s), srcR(s), srcT(s), Ref_Kinv, n, X, H);
    return windowSimilarity(modelParameters(), H, x, y, ref, SourceLayer{texture, s}, ncc(x, y, 0), ncc(x, y, 1));
}

__device__ float resolutionPrior(int s, Vec3 n, Vec3 X, int x, int y)
{
    float H[9];
    planeHomography(srcK(s), srcR(s), srcT(s), Ref_Kinv, n, X, H);
    float corners[8];
    mapPixel(H, float(x - K), float(y - K), corners[0], corners[1]);
    mapPixel(H, float(x + K), float(y - K), corners[2], corners[3]);
    mapPixel(H, float(x + K), float(y + K), corners[4], corners[5]);
    mapPixel(H, float(x - K), float(y + K), corners[6], corners[7]);
    return resolutionPriorOfArea(quadrilateralArea(corners));
}

__global__ void initializeCudaMemory(float value, float *data, int count)
{
    for (int i = blockIdx.x * blockDim.x + threadIdx.x; i < count; i += gridDim.x * blockDim.x)
        data[i] = value;
}

__global__ void initializeRefView(float2 range, DeviceImage<randStateLCG, 1> states, DeviceImage<float, 4> hypothesis)
{
    const int W = Ref_size.x, H = Ref_size.y;
    for (int x = blockIdx.x * blockDim.x + threadIdx.x; x < W; x += gridDim.x * blockDim.x) {
        randStateLCG state = states(x, 0);
        for (int y = 0; y < H; ++y) {
            const Vec3 v = -1.f * normalize(rayRef(x, y));
            const float u1 = uniformDraw(state), u2 = uniformDraw(state);
            const Vec3 n = randomNormal(v, kCosMaxNormalAngle, kOneMinusCosMaxNormalAngle, u1, u2);
            const float d = randomDepth(range.x, range.y, uniformDraw(state));
            hypothesis(x, y, 0) = n.x;
            hypothesis(x, y, 1) = n.y;
            hypothesis(x, y, 2) = n.z;
            hypothesis(x, y, 3) = d;
        }
        states(x, 0) = state;
    }
}

template <int R>
__global__ void precalculateNccMatrices(DeviceImage<float, 1> ref, DeviceImage<float, 2> ncc)
{
    const int W = Ref_size.x, H = Ref_size.y;
    const ModelParameters k = modelParameters();
    for (int y = R + blockIdx.y * blockDim.y + threadIdx.y; y < H - R; y += gridDim.y * blockDim.y)
        for (int x = R + blockIdx.x * blockDim.x + threadIdx.x; x < W - R; x += gridDim.x * blockDim.x) {
            const float R0 = ref(x, y);
            float sumW = 0.f, sum = 0.f, sumSq = 0.f;
            for (int dy = -R; dy <= R; ++dy)
                for (int dx = -R; dx <= R; ++dx) {
                    const float v = ref(x + dx, y + dy);
                    const float w = expf(-k.colorDispersionNormalization * (v - R0) * (v - R0) -
                                         k.spatialDispersionNormalization * float(dx * dx + dy * dy));
                    sumW += w;
                    sum += w * v;
                    sumSq += w * v * v;
                }
            ncc(x, y, 0) = sum / sumW;
            ncc(x, y, 1) = sumSq / sumW;
        }
}

template <int R>
__global__ void computeInitialColorSimilarities(unsigned short firstRow, unsigned short endRow,
                                                DeviceImage<float, 1> ref, DeviceImage<float, 4> hypothesis,
                                                DeviceImage<float, 2> ncc, cudaTextureObject_t texture,
                                                DeviceImage<float, 0> similarity)
{
    const int W = Ref_size.x, H = Ref_size.y, S = Ref_sources;
    for (int s = blockIdx.z; s < S; s += gridDim.z)
        for (int y = firstRow + blockIdx.y * blockDim.y + threadIdx.y; y < endRow; y += gridDim.y * blockDim.y)
            for (int x = blockIdx.x * blockDim.x + threadIdx.x; x < W; x += gridDim.x * blockDim.x) {
                if (x < R || x >= W - R || y < R || y >= H - R)
                    continue;
                const Vec3 n{hypothesis(x, y, 0), hypothesis(x, y, 1), hypothesis(x, y, 2)};
                similarity(x, y, s) =
                    computeColorSimilarity(x, y, s, n, hypothesis(x, y, 3), GlobalReference{ref}, ncc, texture);
            }
}

__global__ void computeBackwardsMessage(DeviceImage<float, 0> similarity, DeviceImage<float, 0> selection)
{
    const int W = Ref_size.x, H = Ref_size.y;
    const int s = blockIdx.z;
    const ModelParameters k = modelParameters();
    for (int x = K + blockIdx.x * blockDim.x + threadIdx.x; x < W - K; x += gridDim.x * blockDim.x) {
        float m = 0.5f;
        for (int y = H - K - 1; y >= K; --y) {
            m = backwardMessage(k, similarity(x, y, s), m, kGpuStayProbability, kGpuSwitchProbability);
            selection(x, y, s) = m;
        }
    }
}

// Shifts the row cache up by one and loads reference row `row` into its last row.
template <int R>
__device__ void readToShared(float (*cache)[kCacheWidth], DeviceImage<float, 1> ref, int row, int c0, int W, int H)
{
    __syncthreads();
    for (int j = 0; j < 2 * R; ++j) {
        for (int c = threadIdx.x; c < kCacheWidth; c += blockDim.x)
            cache[j][c] = cache[j + 1][c];
        __syncthreads();
    }
    for (int c = threadIdx.x; c < kCacheWidth; c += blockDim.x) {
        const int x = c0 - R + c;
        cache[2 * R][c] = (row >= 0 && row < H && x >= 0 && x < W) ? ref(x, row) : 0.f;
    }
    __syncthreads();
}

template <int R>
__global__ void __launch_bounds__(32, 8)
    sweep(unsigned short firstRow, unsigned short endRow, unsigned short bandRows, DeviceImage<float, 1> ref,
          DeviceImage<float, 2> ncc, DeviceImage<float, 4> hypothesis, cudaTextureObject_t texture,
          DeviceImage<float, 0> similarity, DeviceImage<float, 0> selection, DeviceImage<float, 0> previousSelection,
          DeviceImage<float, 0> forward, DeviceImage<randStateLCG, 1> states, DeviceImage<float, 20> candidates)
{
    __shared__ float ref_image_cache[2 * R + 1][kCacheWidth];
    __shared__ float probabilities[kMaxGpuSources][32];
    const int W = Ref_size.x, H = Ref_size.y, S = Ref_sources;
    const int b = blockIdx.y;
    const int t = threadIdx.x;
    const int first = firstRow + b * bandRows;
    const int end = bandLaunchEnd(endRow, b, bandRows, H);
    const ModelParameters k = modelParameters();
    const float stp = SweepOptions_StateTransitionProbability;
    const float P = SweepOptions_Perturbation;
    const float depthMin = Ref_depth_range.x, depthMax = Ref_depth_range.y;

    for (int c0 = blockIdx.x * blockDim.x; c0 < W; c0 += gridDim.x * blockDim.x) {
        const int x = c0 + t;
        for (int r = first - R; r < first + R; ++r)
            readToShared<R>(ref_image_cache, ref, r, c0, W, H);
        for (int y = first; y < end; ++y) {
            readToShared<R>(ref_image_cache, ref, y + R, c0, W, H);
            if (x < R || x >= W - R || y < R || y >= H - R)
                continue;
            const CachedReference cached{ref_image_cache, c0, y};
            const Vec3 n{hypothesis(x, y, 0), hypothesis(x, y, 1), hypothesis(x, y, 2)};
            const float d = hypothesis(x, y, 3);
            const Vec3 r = rayRef(x, y);
            const Vec3 X = d * r;
            const Vec3 v = -1.f * normalize(r);

            for (int s = 0; s < S; ++s) {
                const Vec3 C = centerSrc(s);
                const float f = forwardMessage(k, similarity(x, y, s), forward(x, b, s), kGpuStayProbability,
                                               kGpuSwitchProbability);
                forward(x, b, s) = f;
                const float selected = selectionProbability(f, selection(x, y, s), previousSelection(x, y, s), stp);
                probabilities[s][t] = selected * triangulationPrior(k, acosf(cosTriangulationAngle(X, C))) *
                                      incidentPrior(k, acosf(cosIncidentAngle(n, X, C))) *
                                      resolutionPrior(s, n, X, x, y);
            }
            float cumulative[kMaxGpuSources];
            for (int s = 0; s < S; ++s)
                cumulative[s] = probabilities[s][t];
            cumulativeProbabilities(cumulative, S);

            randStateLCG state = states(x, b);
            const float u1 = uniformDraw(state), u2 = uniformDraw(state), u3 = uniformDraw(state),
                        u4 = uniformDraw(state);

            Vec3 np = n;
            float dp = d;
            if (y > b * bandRows) {
                np = Vec3{hypothesis(x, y - 1, 0), hypothesis(x, y - 1, 1), hypothesis(x, y - 1, 2)};
                dp = hypothesis(x, y - 1, 3);
            }
            const Vec3 perturbedNormal = perturbNormal(n, v, 0.35f * P, u1, u2);
            const float perturbedDepth = clamp(perturbDepth(d, P, u3), depthMin, depthMax);
            const Vec3 normals[5] = {n, np, perturbedNormal, perturbedNormal, n};
            const float depths[5] = {d, clamp(propagateDepth(Ref_Kinv, x, y, x, y - 1, np, dp), depthMin, depthMax),
                                     perturbedDepth, d, perturbedDepth};
            for (int c = 1; c < 5; ++c) {
                candidates(x, b, 4 * c) = normals[c].x;
                candidates(x, b, 4 * c + 1) = normals[c].y;
                candidates(x, b, 4 * c + 2) = normals[c].z;
                candidates(x, b, 4 * c + 3) = depths[c];
            }

            // Score the five hypotheses against the sampled sources.
            const int M = Options_MonteCarloSamples;
            float scores[5] = {0.f, 0.f, 0.f, 0.f, 0.f};
            float values[5] = {0.f, 0.f, 0.f, 0.f, 0.f};
            int last = -1;
            for (int i = 0; i < M; ++i) {
                const int j = quasiMonteCarloSampling(cumulative, S, samplePosition(i, u4, M));
                if (j != last) {
                    values[0] = similarity(x, y, j);
                    for (int c = 1; c < 5; ++c) {
                        const Vec3 cn{candidates(x, b, 4 * c), candidates(x, b, 4 * c + 1),
                                      candidates(x, b, 4 * c + 2)};
                        values[c] =
                            computeColorSimilarity(x, y, j, cn, candidates(x, b, 4 * c + 3), cached, ncc, texture);
                    }
                    last = j;
                }
                for (int c = 0; c < 5; ++c)
                    scores[c] += values[c];
            }
            const int best = bestCandidate(scores);
            if (best != 0) {
                hypothesis(x, y, 0) = normals[best].x;
                hypothesis(x, y, 1) = normals[best].y;
                hypothesis(x, y, 2) = normals[best].z;
                hypothesis(x, y, 3) = depths[best];
            }
            for (int s = 0; s < S; ++s) {
                float c = similarity(x, y, s);
                if (best != 0) {
                    c = computeColorSimilarity(x, y, s, normals[best], depths[best], cached, ncc, texture);
                    similarity(x, y, s) = c;
                }
                const float f = forwardMessage(k, c, forward(x, b, s), kGpuStayProbability, kGpuSwitchProbability);
                forward(x, b, s) = f;
                selection(x, y, s) = selectionProbability(f, selection(x, y, s), previousSelection(x, y, s), stp);
            }
            states(x, b) = state;
        }
    }
}

template <int R>
__global__ void filter(DeviceImage<float, 4> hypothesis, DeviceImage<float, 0> selection, int minSources,
                       float cosMinAngle, float threshold)
{
    const int W = Ref_size.x, H = Ref_size.y, S = Ref_sources;
    const float minimum = visibilityProbability(modelParameters(), threshold);
    for (int y = blockIdx.y * blockDim.y + threadIdx.y; y < H; y += gridDim.y * blockDim.y)
        for (int x = blockIdx.x * blockDim.x + threadIdx.x; x < W; x += gridDim.x * blockDim.x) {
            int count = 0;
            const bool border = x < R || x >= W - R || y < R || y >= H - R;
            if (!border) {
                const Vec3 n{hypothesis(x, y, 0), hypothesis(x, y, 1), hypothesis(x, y, 2)};
                const Vec3 X = unprojectRef(x, y, hypothesis(x, y, 3));
                for (int s = 0; s < S; ++s) {
                    const Vec3 C = centerSrc(s);
                    if (cosTriangulationAngle(X, C) <= cosMinAngle && cosIncidentAngle(n, X, C) > 0.f &&
                        selection(x, y, s) >= minimum)
                        ++count;
                }
            }
            if (border || count < minSources)
                for (int c = 0; c < 4; ++c)
                    hypothesis(x, y, c) = 0.f;
        }
}

__global__ void splitNormalDepthMatrix(DeviceImage<float, 4> hypothesis, InterleavedDeviceImage<float, 3> normals,
                                       DeviceImage<float, 1> depths)
{
    const int W = Ref_size.x, H = Ref_size.y;
    for (int y = blockIdx.y * blockDim.y + threadIdx.y; y < H; y += gridDim.y * blockDim.y)
        for (int x = blockIdx.x * blockDim.x + threadIdx.x; x < W; x += gridDim.x * blockDim.x) {
            for (int c = 0; c < 3; ++c)
                normals(x, y, c) = hypothesis(x, y, c);
            depths(x, y) = hypothesis(x, y, 3);
        }
}

// --- The solver's steps.

namespace {

template <class T>
void upload(const T &symbol, const void *value, std::size_t bytes, const char *function, int line)
{
    checkCuda(cudaMemcpyToSymbol(symbol, value, bytes), kPath, function, line);
}

void checkLaunch(const char *function, int line)
{
    checkCuda(cudaGetLastError(), kPath, function, line);
    checkCuda(cudaDeviceSynchronize(), kPath, function, line);
}

template <class T>
void replaceByTurned(std::unique_ptr<T> &image, std::unique_ptr<T> turned)
{
    image->rotate(*turned);
    image = std::move(turned);
}

} // namespace

#define NURVO_UPLOAD(symbol, value, bytes) upload(symbol, value, bytes, __func__, __LINE__)
#define NURVO_CHECK_LAUNCH() checkLaunch(__func__, __LINE__)

bool NURVO_CUDA::run()
{
    const std::int32_t device = solverDevice(options);
    int width0 = 0, height0 = 0;
    workspace.refImageSize(width0, height0);
    checkSolverInput(options, width0, height0, workspace.size());
    NURVO_CUDA_CHECK(kPath, cudaSetDevice(device));
    if (!initializeCudaMemory() || !initializeRefView() || !computeInitialColorSimilarities())
        return false;
    for (int i = 0; i < options.iterations; ++i)
        for (int j = 0; j < 4; ++j) {
            const float perturbation =
                static_cast<float>(double(options.perturbation) / std::pow(2.0, double(i) + double(j) / 4.0));
            const float transition = 1.f - float(4 * i + j) / float(4 * options.iterations);
            if (!sweep(perturbation, transition) || !rotate(j + 1))
                return false;
        }
    if (!filter())
        return false;
    readBack();
    return true;
}

bool NURVO_CUDA::initializeCudaMemory()
{
    NURVO_CUDA_CHECK(kPath, cudaDeviceSetCacheConfig(cudaFuncCachePreferShared));
    const int S = workspace.size();
    const std::vector<float> records = sourceRecords(workspace);
    NURVO_UPLOAD(Src_data, records.data(), records.size() * sizeof(float));

    int W0 = 0, H0 = 0, maxW = 0, maxH = 0;
    workspace.refImageSize(W0, H0);
    workspace.maxSrcImageSize(maxW, maxH);
    const std::size_t L = std::max(W0, H0), R = options.bands;

    refImage = std::make_unique<PitchMemory<float, 1>>(W0, H0);
    refImage->initializeMemory(false);
    refImage->writeData(workspace.refImage());
    nccImage = std::make_unique<PitchMemory<float, 2>>(W0, H0);
    nccImage->initializeMemory(false);
    hypothesisImage = std::make_unique<PitchMemory<float, 4>>(W0, H0);
    hypothesisImage->initializeMemory(false);
    colorSimilarityImage = std::make_unique<PitchMemory<float, 0>>(W0, H0, S, true);
    selectionImage = std::make_unique<PitchMemory<float, 0>>(W0, H0, S, true);
    previousSelectionImage = std::make_unique<PitchMemory<float, 0>>(W0, H0, S, true);

    sourceTexture = std::make_unique<TextureObjectArray<float>>(maxW, maxH, S);
    for (int i = 0; i < S; ++i) {
        int w = 0, h = 0;
        workspace.srcImageSize(i, w, h);
        sourceTexture->writeData(workspace.srcImage(i), i, w, h);
    }

    forwardMessageImage = std::make_unique<PitchMemory<float, 0>>(L, R, S, true);
    candidateImage = std::make_unique<PitchMemory<float, 20>>(L, R);
    candidateImage->initializeMemory(false);
    randomStateImage = std::make_unique<PitchMemory<randStateLCG, 1>>(L, R);
    randomStateImage->initializeMemory(false);
    const std::vector<randStateLCG> seeds = seedRandomStates(L * R);
    randomStateImage->writeData(seeds.data());
    NURVO_CHECK_LAUNCH();

    {
        StageTimer timer("Initialize constant variables");
        const ModelParameters k = gpuModelParameters(options);
        NURVO_UPLOAD(PhotometricConsistency_ColorDispersionNormalization, &k.colorDispersionNormalization, 4);
        NURVO_UPLOAD(PhotometricConsistency_SpatialDispersionNormalization, &k.spatialDispersionNormalization, 4);
        NURVO_UPLOAD(MessageCalculator_ColorSimilarityNormalization, &k.colorSimilarityNormalization, 4);
        NURVO_UPLOAD(MessageCalculator_VisibilityProbabilityNormalization, &k.visibilityProbabilityNormalization, 4);
        NURVO_UPLOAD(Priors_IncidentPriorNormalization, &k.incidentPriorNormalization, 4);
        NURVO_UPLOAD(Priors_TriangulationPriorNormalization, &k.triangulationPriorNormalization, 4);
        NURVO_UPLOAD(Priors_MinTriangulationPrior, &k.minTriangulationPrior, 4);
        const ushort2 refSize = make_ushort2(W0, H0), srcSize = make_ushort2(maxW, maxH);
        NURVO_UPLOAD(Ref_size, &refSize, 4);
        NURVO_UPLOAD(Src_size, &srcSize, 4);
        const float2 range = make_float2(options.depthMin, options.depthMax);
        NURVO_UPLOAD(Ref_depth_range, &range, 8);
        const unsigned int sources = S;
        NURVO_UPLOAD(Ref_sources, &sources, 4);
        NURVO_UPLOAD(Ref_K, workspace.refK(), 36);
        NURVO_UPLOAD(Ref_Kinv, workspace.refKinv(), 36);
        const unsigned int samples = options.monteCarloSamples;
        NURVO_UPLOAD(Options_MonteCarloSamples, &samples, 4);
    }
    StageTimer timer("initializeCudaMemory");
    const auto &previous = *previousSelectionImage;
    nurvo::cuda::initializeCudaMemory<<<256, 1024>>>(0.5f, previous.data.get(),
                                        static_cast<int>(previous.rows() * (previous.pitch / 4)));
    NURVO_CHECK_LAUNCH();
    return true;
}

bool NURVO_CUDA::initializeRefView()
{
    StageTimer timer("initializeRefView");
    nurvo::cuda::initializeRefView<<<32, 128>>>(make_float2(options.depthMin, options.depthMax), randomStateImage->deviceImage(),
                                   hypothesisImage->deviceImage());
    NURVO_CHECK_LAUNCH();
    return true;
}

bool NURVO_CUDA::computeInitialColorSimilarities()
{
    {
        StageTimer timer("precalculateNccMatrices");
        nurvo::cuda::precalculateNccMatrices<K><<<dim3(16, 16), dim3(32, 32)>>>(refImage->deviceImage(), nccImage->deviceImage());
        NURVO_CHECK_LAUNCH();
    }
    StageTimer timer("computeInitialColorSimilarities");
    const int H = static_cast<int>(refImage->height);
    for (int y0 = 0; y0 < H; y0 += 128) {
        nurvo::cuda::computeInitialColorSimilarities<K><<<dim3(16, 8, workspace.size()), dim3(32, 16)>>>(
            static_cast<unsigned short>(y0), static_cast<unsigned short>(std::min(y0 + 128, H)),
            refImage->deviceImage(), hypothesisImage->deviceImage(), nccImage->deviceImage(),
            sourceTexture->textureObject(), colorSimilarityImage->deviceImage());
        NURVO_CHECK_LAUNCH();
    }
    NURVO_CHECK_LAUNCH();
    return true;
}

bool NURVO_CUDA::sweep(float perturbation, float stateTransitionProbability)
{
    NURVO_UPLOAD(SweepOptions_Perturbation, &perturbation, 4);
    NURVO_UPLOAD(SweepOptions_StateTransitionProbability, &stateTransitionProbability, 4);
    const auto &forward = *forwardMessageImage;
    nurvo::cuda::initializeCudaMemory<<<256, 1024>>>(0.5f, forward.data.get(), static_cast<int>(forward.rows() * (forward.pitch / 4)));
    NURVO_CHECK_LAUNCH();
    nurvo::cuda::computeBackwardsMessage<<<dim3(32, 1, workspace.size()), 256>>>(colorSimilarityImage->deviceImage(),
                                                                   selectionImage->deviceImage());
    NURVO_CHECK_LAUNCH();
    {
        StageTimer timer("sweep");
        const int W = static_cast<int>(refImage->width), H = static_cast<int>(refImage->height);
        const int v = bandHeight(H, options.bands);
        const int step = sweepStep(options.rowsPerLaunch, options.bands, v);
        for (int X = 0; X < v; X += step) {
            nurvo::cuda::sweep<K><<<dim3((W + 31) / 32, options.bands), 32>>>(
                static_cast<unsigned short>(X), static_cast<unsigned short>(X + step), static_cast<unsigned short>(v),
                refImage->deviceImage(), nccImage->deviceImage(), hypothesisImage->deviceImage(),
                sourceTexture->textureObject(), colorSimilarityImage->deviceImage(), selectionImage->deviceImage(),
                previousSelectionImage->deviceImage(), forwardMessageImage->deviceImage(),
                randomStateImage->deviceImage(), candidateImage->deviceImage());
            NURVO_CHECK_LAUNCH();
        }
    }
    std::swap(selectionImage, previousSelectionImage);
    return true;
}

bool NURVO_CUDA::rotate(int turns)
{
    StageTimer timer("rotate");
    const std::size_t w = refImage->width, h = refImage->height, S = colorSimilarityImage->channels;
    auto turnedFixed = [&](auto &image) {
        using Image = typename std::decay_t<decltype(image)>::element_type;
        auto turned = std::make_unique<Image>(h, w);
        turned->initializeMemory(false);
        replaceByTurned(image, std::move(turned));
    };
    turnedFixed(refImage);
    turnedFixed(nccImage);
    turnedFixed(hypothesisImage);
    for (auto *image : {&colorSimilarityImage, &selectionImage, &previousSelectionImage})
        replaceByTurned(*image, std::make_unique<PitchMemory<float, 0>>(h, w, S, true));

    int W0 = 0, H0 = 0, width = 0, height = 0;
    workspace.refImageSize(W0, H0);
    float turnedK[9], turnedKinv[9];
    turnedCamera(turns, W0, H0, workspace.refK(), workspace.refKinv(), turnedK, turnedKinv, width, height);
    NURVO_UPLOAD(Ref_K, turnedK, 36);
    NURVO_UPLOAD(Ref_Kinv, turnedKinv, 36);
    const ushort2 size = make_ushort2(width, height);
    NURVO_UPLOAD(Ref_size, &size, 4);
    return true;
}

bool NURVO_CUDA::filter()
{
    StageTimer timer("filter");
    const float cosMinAngle = std::cos(options.filterMinTriangulationAngle);
    nurvo::cuda::filter<K><<<dim3(4, 4), dim3(32, 16)>>>(hypothesisImage->deviceImage(), previousSelectionImage->deviceImage(),
                                             options.filterMinSources, cosMinAngle, options.filterMinColorSimilarity);
    NURVO_CHECK_LAUNCH();
    return true;
}

void NURVO_CUDA::readBack()
{
    int W0 = 0, H0 = 0;
    workspace.refImageSize(W0, H0);
    InterleavedPitchMemory<float, 3> normals(W0, H0);
    normals.initializeMemory();
    PitchMemory<float, 1> depths(W0, H0);
    depths.initializeMemory(false);
    nurvo::cuda::splitNormalDepthMatrix<<<dim3(8, 8), dim3(32, 32)>>>(hypothesisImage->deviceImage(), normals.deviceImage(),
                                                         depths.deviceImage());
    NURVO_CHECK_LAUNCH();
    normals.readData(workspace.refNormal());
    depths.readData(workspace.refDepth());
}

} // namespace nurvo::cuda
