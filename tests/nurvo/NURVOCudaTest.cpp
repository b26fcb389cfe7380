// The GPU solver's host side: camera turns, seeds, input checks, and the run
// without a device.
#include "nurvo/View.h"
#include "nurvo/cuda/NURVO_CUDA.h"
#include "nurvo/cuda/cuda_common.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace nurvo::cuda;

namespace {

// The pixel of the turned camera for the point X.
void pixelOf(const float *K, Vec3 X, float &u, float &v)
{
    const Vec3 p = multiply(K, X);
    u = p.x / p.z;
    v = p.y / p.z;
}

} // namespace

TEST(NURVOCuda, TurnedCameraFollowsThePixelMap)
{
    const int W0 = 7, H0 = 5;
    const float K[9] = {100, 0, 0, 0, 110, 0, 3.2f, 2.1f, 1};
    const float Kinv[9] = {0.01f, 0, 0, 0, 1.f / 110, 0, -0.032f, -2.1f / 110, 1};
    const Vec3 X{0.3f, -0.2f, 2.f};
    float u0 = 0, v0 = 0;
    pixelOf(K, X, u0, v0);
    // Expected pixel of (x, y) after q turns, from the table of turns.
    const auto expected = [&](int q, float x, float y, float &u, float &v) {
        const float map[4][2] = {{x, y}, {y, W0 - 1 - x}, {W0 - 1 - x, H0 - 1 - y}, {H0 - 1 - y, x}};
        u = map[q][0];
        v = map[q][1];
    };
    for (int q = 0; q < 5; ++q) {
        float turnedK[9], turnedKinv[9], identity[9];
        int w = 0, h = 0;
        turnedCamera(q, W0, H0, K, Kinv, turnedK, turnedKinv, w, h);
        EXPECT_EQ(w, q % 2 ? H0 : W0);
        EXPECT_EQ(h, q % 2 ? W0 : H0);
        float u = 0, v = 0, eu = 0, ev = 0;
        pixelOf(turnedK, X, u, v);
        expected(q % 4, u0, v0, eu, ev);
        EXPECT_NEAR(u, eu, 1e-4f) << q;
        EXPECT_NEAR(v, ev, 1e-4f) << q;
        multiply(turnedK, turnedKinv, identity);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(identity[i], i % 4 == 0 ? 1.f : 0.f, 1e-5f) << q;
        if (q % 4 == 0) {
            for (int i = 0; i < 9; ++i)
                EXPECT_EQ(turnedK[i], K[i]); // no turn, the workspace's matrices unchanged
        }
    }
}

TEST(NURVOCuda, SeedsAndBudget)
{
    const auto seeds = seedRandomStates(3);
    std::mt19937 twister(5489);
    for (auto seed : seeds) {
        const std::uint64_t a = twister(), b = twister();
        EXPECT_EQ(seed, (a % 65536) * (1ull << 32) + b);
    }
    EXPECT_EQ(seedRandomStates(3), seeds); // every solver starts alike
    EXPECT_EQ(peakDeviceBytesPerPixel(20), 348u);
    EXPECT_EQ(peakDeviceBytesPerPixel(1), 28u + 12u + 16u);
}

TEST(NURVOCuda, RefusesWhatTheDeviceCannotDo)
{
    NURVOCudaOptions options;
    EXPECT_NO_THROW(checkSolverInput(options, 1001, 700, 20));
    const auto refused = [&](const NURVOCudaOptions &o, int w, int h, int s, const std::string &value) {
        try {
            checkSolverInput(o, w, h, s);
            ADD_FAILURE() << "accepted " << value;
        } catch (const std::invalid_argument &error) {
            EXPECT_NE(std::string(error.what()).find(value), std::string::npos) << error.what();
        }
    };
    refused(options, 100, 100, 21, "21");
    refused(options, 100, 100, 0, "source view count 0");
    refused(options, 65536, 100, 3, "65536");
    NURVOCudaOptions bands = options;
    bands.bands = 0;
    refused(bands, 100, 100, 3, "band count 0");
    bands.bands = 8;
    bands.rowsPerLaunch = 7;
    refused(bands, 100, 100, 3, "7");
}

TEST(NURVOCuda, RunWithoutDeviceThrowsTheCudaException)
{
    auto reference = makeRefView(32, 24, Eigen::Matrix3f::Identity());
    reference->image.resize(32, 24, true, 0.5f);
    std::vector<std::shared_ptr<SrcView>> sources{std::make_shared<SrcView>(32, 24, Eigen::Matrix3f::Identity())};
    sources[0]->image.resize(32, 24, true, 0.5f);
    CudaWorkspaceInterface workspace(reference, sources);
    NURVOCudaOptions options;
    options.deviceIds = {0};

    NURVO_CUDA outside(workspace, [&] {
        auto o = options;
        o.slot = 1;
        return o;
    }());
    EXPECT_THROW(outside.run(), std::out_of_range);

    NURVO_CUDA solver(workspace, options);
    testing::internal::CaptureStderr();
    try {
        solver.run();
        testing::internal::GetCapturedStderr();
        GTEST_SKIP() << "a CUDA device is present";
    } catch (const CudaException &error) {
        const std::string line = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(error.code == kCudaErrorNoDevice || error.code == kCudaErrorInsufficientDriver) << error.code;
        EXPECT_EQ(line.rfind("nurvo/cuda/cuda_nurvo:run:", 0), 0u) << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    }
    EXPECT_EQ(reference->depth.size(), 0); // nothing written
}
