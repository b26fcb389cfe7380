// The kernels' arithmetic, run on the host, against known answers and the CPU solver's model.
#include "nurvo/PatchMatchModel.h"
#include "nurvo/cuda/GpuModelParameters.h"
#include "nurvo/cuda/cuda_common.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace nurvo::cuda;

TEST(CudaArithmetic, GeneratorDrawsSeedsAndConstants)
{
    std::uint64_t state = 0;
    const std::uint32_t expected[] = {0, 16532, 698452, 2963571};
    for (std::uint32_t bits : expected)
        EXPECT_EQ(uniformDraw(state), float(bits) * std::ldexp(1.f, -24));

    std::mt19937 twister; // default seed 5489
    const std::uint32_t a = twister(), b = twister();
    EXPECT_EQ(seedFromOutputs(a, b), (std::uint64_t(a % 65536) << 32) + b);
    EXPECT_LT(seedFromOutputs(0xFFFFFFFFu, 0xFFFFFFFFu), 1ull << 48);

    EXPECT_EQ(kCosMaxNormalAngle, 0.16996716f);
    EXPECT_EQ(double(kGpuStayProbability), 0.99998998641967773);
    EXPECT_EQ(double(kGpuSwitchProbability), 1.0013580322265625e-05);

    NURVOOptions options;
    options.minTriangulationAngle = 0.0872665f;
    const ModelParameters k = gpuModelParameters(options);
    EXPECT_NEAR(k.triangulationPriorNormalization, 131.312f, 1e-3f);
    EXPECT_EQ(k.minTriangulationPrior, 0.0872665f);
}

TEST(CudaArithmetic, ModelMatchesTheCpuSolver)
{
    const NURVOOptions options;
    const nurvo::ModelConstants cpu(options);
    const ModelParameters gpu = gpuModelParameters(options);
    EXPECT_NEAR(gpu.visibilityProbabilityNormalization, cpu.MessageCalculator_VisibilityProbabilityNormalization,
                1e-6f);
    ModelParameters same = gpu;
    same.visibilityProbabilityNormalization = cpu.MessageCalculator_VisibilityProbabilityNormalization;
    for (float c : {-1.f, -0.3f, 0.f, 0.5f, 0.97f, 1.f}) {
        EXPECT_EQ(visibilityProbability(same, c), nurvo::MessageCalculator_visibilityProbability(cpu, c));
        for (float m : {0.f, 0.2f, 0.5f, 0.9f}) {
            // With the CPU's transition probabilities the recursions are the CPU's.
            EXPECT_EQ(forwardMessage(same, c, m, nurvo::kStayProbability, nurvo::kSwitchProbability),
                      nurvo::MessageCalculator_forwardMessage(cpu, c, m));
            EXPECT_EQ(backwardMessage(same, c, m, nurvo::kStayProbability, nurvo::kSwitchProbability),
                      nurvo::MessageCalculator_backwardMessage(cpu, c, m));
            EXPECT_EQ(selectionProbability(m, 0.7f, 0.4f, 0.8f), nurvo::SelectionProbability(m, 0.7f, 0.4f, 0.8f));
        }
    }
    for (float angle : {0.f, 0.04f, 0.0872665f, 0.3f}) {
        EXPECT_EQ(triangulationPrior(gpu, angle), nurvo::triangulationPrior(cpu, angle));
        EXPECT_EQ(incidentPrior(gpu, angle), nurvo::incidentPrior(cpu, angle));
    }
    // The GPU's own recursion: predict with 0.99999, then weigh.
    const float e = visibilityProbability(gpu, 0.8f);
    const float S = kGpuStayProbability, T = kGpuSwitchProbability;
    const float predicted = 0.3f * S + 0.7f * T;
    EXPECT_FLOAT_EQ(forwardMessage(gpu, 0.8f, 0.3f, S, T), e * predicted / (e * predicted + 0.5f * (0.7f * S + 0.3f * T)));

    const float Kinv[9] = {0.01f, 0, 0, 0, 0.01f, 0, -0.32f, -0.24f, 1};
    const Eigen::Matrix3f KinvCpu = Eigen::Map<const Eigen::Matrix3f>(Kinv);
    const Vec3 n = normalize(Vec3{0.2f, -0.1f, -1.f});
    EXPECT_NEAR(propagateDepth(Kinv, 20, 31, 20, 30, n, 7.f),
                nurvo::propagateDepth(KinvCpu, 20, 31, 20, 30, 7.f, Eigen::Vector3f(n.x, n.y, n.z)), 1e-5f);
}

TEST(CudaArithmetic, NormalsStayInTheirCones)
{
    const Vec3 v = normalize(Vec3{0.1f, 0.2f, -1.f});
    std::uint64_t state = 42;
    for (int i = 0; i < 200; ++i) {
        const float u1 = uniformDraw(state), u2 = uniformDraw(state);
        const Vec3 n = randomNormal(v, kCosMaxNormalAngle, kOneMinusCosMaxNormalAngle, u1, u2);
        EXPECT_NEAR(length(n), 1.f, 1e-5f);
        EXPECT_GE(dot(n, v), kCosMaxNormalAngle - 1e-5f);
        // A perturbation of a normal far from v comes back to 1.4 rad exactly.
        const Vec3 far = normalize(Vec3{1.f, 0.f, 0.05f});
        const Vec3 p = perturbNormal(far, v, 0.35f, u1, u2);
        const Vec3 raw = randomNormal(far, std::cos(0.35f), 1.f - std::cos(0.35f), u1, u2);
        if (dot(raw, v) < kCosMaxNormalAngle)
            EXPECT_NEAR(std::acos(dot(p, v)), kMaxNormalAngle, 2e-3f);
        else
            EXPECT_EQ(dot(p, v), dot(raw, v));
        // One inside stays where the cap put it.
        const Vec3 q = perturbNormal(v, v, 0.1f, u1, u2);
        EXPECT_GE(dot(q, v), std::cos(0.1f) - 1e-5f);
    }
}

TEST(CudaArithmetic, SamplingAndCandidates)
{
    float p[3] = {1.f, 3.f, 0.f};
    cumulativeProbabilities(p, 3);
    EXPECT_FLOAT_EQ(p[0], 0.25f);
    EXPECT_FLOAT_EQ(p[1], 1.f);
    EXPECT_EQ(quasiMonteCarloSampling(p, 3, 0.2f), 0);
    EXPECT_EQ(quasiMonteCarloSampling(p, 3, 0.26f), 1);
    float zero[2] = {0.f, 0.f}; // no usable sums: the last source
    cumulativeProbabilities(zero, 2);
    EXPECT_EQ(quasiMonteCarloSampling(zero, 2, 0.1f), 1);
    EXPECT_FLOAT_EQ(samplePosition(3, 0.25f, 15), 3.5f / 16.f);

    const float ties[5] = {1.f, 2.f, 2.f, 0.f, 2.f};
    EXPECT_EQ(bestCandidate(ties), 1);
    const float keep[5] = {1.f, 1.f, 1.f, 1.f, 1.f};
    EXPECT_EQ(bestCandidate(keep), 0);

    const float square[8] = {0, 0, 10, 0, 10, 10, 0, 10};
    EXPECT_FLOAT_EQ(quadrilateralArea(square), 100.f);
    EXPECT_FLOAT_EQ(resolutionPriorOfArea(100.f), 100.f / 121.f);
    EXPECT_FLOAT_EQ(resolutionPriorOfArea(242.f), 0.5f);
}

TEST(CudaArithmetic, BandsAndRotations)
{
    const int v = bandHeight(1001, 4);
    EXPECT_EQ(v, 251);
    EXPECT_EQ(1001 - 3 * v, 248);
    EXPECT_EQ(sweepStep(150, 4, v), 37);
    EXPECT_EQ(sweepStep(150, 4, 20), 20);
    EXPECT_EQ(bandLaunchEnd(37, 3, v, 1001), 3 * v + 37);
    EXPECT_EQ(bandLaunchEnd(259, 3, v, 1001), 1001);
    EXPECT_EQ(bandLaunchEnd(259, 0, v, 1001), v);

    int x = 0, y = 0;
    rotatedPosition(3, 1, 33, x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 29);
}

TEST(CudaArithmetic, WindowSimilarity)
{
    const int W = 16, H = 16;
    std::vector<float> image(W * H);
    for (int i = 0; i < W * H; ++i)
        image[i] = float((i * 7919) % 101) / 100.f;
    const auto ref = [&](int x, int y) { return image[y * W + x]; };
    // The texture's texel centres lie at + 0.5: sample back at whole pixels.
    const auto same = [&](float u, float v) { return image[int(v - 0.5f) * W + int(u - 0.5f)]; };
    const auto inverted = [&](float u, float v) { return 1.f - same(u, v); };
    const auto flat = [](float, float) { return 0.25f; };
    NURVOOptions options;
    const ModelParameters k = gpuModelParameters(options);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The reference statistics as the statistics kernel computes them.
    float sumW = 0.f, sum = 0.f, sumSq = 0.f;
    for (int dy = -5; dy <= 5; ++dy)
        for (int dx = -5; dx <= 5; ++dx) {
            const float R = ref(8 + dx, 8 + dy), d = R - ref(8, 8);
            const float w = std::exp(-k.colorDispersionNormalization * d * d -
                                     k.spatialDispersionNormalization * float(dx * dx + dy * dy));
            sumW += w;
            sum += w * R;
            sumSq += w * R * R;
        }
    EXPECT_NEAR(windowSimilarity(k, identity, 8, 8, ref, same, sum / sumW, sumSq / sumW), 1.f, 1e-3f);
    EXPECT_NEAR(windowSimilarity(k, identity, 8, 8, ref, inverted, sum / sumW, sumSq / sumW), -1.f, 1e-3f);
    EXPECT_EQ(windowSimilarity(k, identity, 8, 8, ref, flat, sum / sumW, sumSq / sumW), -1.f);
}
