// The dense GPU grid's per-voxel arithmetic on host buffers, against known answers.
#include "nurvo/cuda/voxel_grid_gpu.h"
#include "tests/nurvo/PinholeSrcCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace nurvo::cuda;

namespace {

// Host buffers behind a grid view (pitch padded by 8 elements).
struct HostGrid
{
    HostGrid(int x, int y, int z, float voxelSize, std::array<float, 3> origin = {0.f, 0.f, 0.f})
        : bins(rowsOf(x, y, z, 10, 1)), p(rowsOf(x, y, z, 3, 2)), u(rowsOf(x, y, z, 1, 4))
    {
        view.grid_size[0] = x;
        view.grid_size[1] = y;
        view.grid_size[2] = z;
        std::copy(origin.begin(), origin.end(), view.origin);
        view.voxel_size = voxelSize;
        const int rowPad = 8;
        view.data.bins = {reinterpret_cast<std::uint8_t *>(bins.data()), (x + rowPad) * 1, y};
        view.data.p = {reinterpret_cast<HalfBits *>(p.data()), (x + rowPad) * 2, y};
        view.data.u = {reinterpret_cast<float *>(u.data()), (x + rowPad) * 4, y};
    }
    static std::vector<unsigned char> rowsOf(int x, int y, int z, int c, int element)
    {
        return std::vector<unsigned char>(std::size_t(z) * y * c * (x + 8) * element, 0);
    }
    void forEach(const std::function<void(int, int, int)> &fn) const
    {
        for (int z = 0; z < view.grid_size[2]; ++z)
            for (int y = 0; y < view.grid_size[1]; ++y)
                for (int x = 0; x < view.grid_size[0]; ++x)
                    fn(x, y, z);
    }

    std::vector<unsigned char> bins, p, u;
    VoxelGridView view;
};

} // namespace

TEST(VoxelGridGpu, DefaultDeltaAndOcclusion)
{
    const float origin[3] = {0, 0, 0};
    const DenseVoxelGrid grid(100, 200, 50, origin, 0.1f);
    EXPECT_FLOAT_EQ(RangeImageIntegrationGPU::defaultDelta(grid), 0.2f);
    EXPECT_EQ(grid.bins.rows(), 200u * 50 * 10);
    EXPECT_EQ(grid.u.data, nullptr) << "nothing allocated before initializeMemory";
    // Construction uploads the bin centres: without a device it fails.
    DenseVoxelGrid small(4, 4, 4, origin, 0.1f);
    try {
        RangeImageIntegrationGPU integration(small);
        EXPECT_FLOAT_EQ(integration.occlusion_depth, 3.f * integration.delta);
        GTEST_SKIP() << "a CUDA device is present";
    } catch (const CudaException &error) {
        EXPECT_TRUE(error.code == kCudaErrorNoDevice || error.code == kCudaErrorInsufficientDriver) << error.code;
    }
}

TEST(VoxelGridGpu, InitializeFromVotes)
{
    struct Case
    {
        std::vector<std::pair<int, int>> votes;
        float u;
    };
    const Case cases[] = {{{}, 0.f}, {{{1, 1}, {8, 1}}, 0.f}, {{{9, 3}}, 1.f}, {{{8, 1}}, 0.875f}, {{{8, 2}}, 1.f},
                          {{{0, 1}}, -1.f}};
    for (const Case &c : cases) {
        HostGrid g(1, 1, 1, 1.f);
        for (auto [bin, n] : c.votes)
            g.view.data.bins(0, 0, 0, bin) = std::uint8_t(n);
        initializeDenseVoxel(g.view, DenseBinCenters(), 0, 0, 0);
        EXPECT_FLOAT_EQ(g.view.data.u(0, 0, 0), c.u) << c.votes.size();
    }
}

TEST(VoxelGridGpu, IntegrateVotesOncePerView)
{
    // A column of voxels on the optical axis, surface at depth 2: bins by distance, saturating at 255.
    HostGrid g(1, 1, 40, 0.125f, {-0.0625f, -0.0625f, 0.f});
    const SrcCamera cam = pinholeSrcCamera(100.f, 4.f, 4.f, 8, 8);
    std::vector<float> depth(64, 2.f);
    const DenseVote vote{0.25f, 0.75f};
    for (int k = 0; k < 300; ++k)
        g.forEach([&](int x, int y, int z) {
            integrateDenseVoxel(g.view, cam, {depth.data(), 8 * 4, 8}, vote, x, y, z);
        });
    auto votedBin = [&](int z) {
        for (int b = 0; b < 10; ++b)
            if (g.view.data.bins(0, 0, z, b))
                return b;
        return -1;
    };
    // Voxel z has centre 0.125 z + 0.0625; sdf = 2 - centre, s = sdf / 0.25.
    const std::pair<int, int> cases[] = {{5, 9},  {13, 9}, {14, 8}, {15, 6},  {16, 4},
                                         {17, 2}, {18, 0}, {21, 0}, {22, -1}, {39, -1}};
    for (auto [z, bin] : cases)
        EXPECT_EQ(votedBin(z), bin) << z;
    EXPECT_EQ(g.view.data.bins(0, 0, 5, 9), 255) << "saturates";

    HostGrid behind(1, 1, 1, 0.125f, {-0.0625f, -0.0625f, -1.f});
    integrateDenseVoxel(behind.view, cam, {depth.data(), 8 * 4, 8}, vote, 0, 0, 0);
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ(behind.view.data.bins(0, 0, 0, b), 0) << "behind the camera";
}

TEST(VoxelGridGpu, BoundaryOperatorsAndUpdateBounds)
{
    HostGrid g(3, 2, 2, 1.f);
    g.forEach([&](int x, int y, int z) {
        g.view.data.u(x, y, z) = 0.1f * x + 0.2f * y - 0.3f * z;
        for (int a = 0; a < 3; ++a)
            g.view.data.p(x, y, z, a) = floatToHalf(0.25f * (x + 1) * (a + 1));
    });
    float grad[3];
    denseGradientU(g.view, 2, 1, 1, grad);
    EXPECT_EQ(grad[0], 0.f);
    EXPECT_EQ(grad[1], 0.f);
    EXPECT_EQ(grad[2], 0.f);
    denseGradientU(g.view, 0, 0, 0, grad);
    EXPECT_FLOAT_EQ(grad[0], 0.1f);
    EXPECT_FLOAT_EQ(grad[2], -0.3f);
    // p does not vary along y and z: on the first x layer the divergence is 0.
    EXPECT_EQ(denseDivergenceP(g.view, 0, 1, 1), 0.f);
    EXPECT_FLOAT_EQ(denseDivergenceP(g.view, 1, 0, 0), 0.25f);

    struct Case
    {
        float u;
        int bin, count;
        float expected;
    };
    const DenseUStep s{0.02f, 0.08f, 0.25f, 0.00001f};
    const Case cases[] = {
        {0.2f, 8, 255, 0.375f + 0.00001f}, // data step stops at the next centre + epsilon
        {0.2f, 9, 200, 0.2f + 0.02f * 0.08f * 0.25f * 200}, // free space weighs 0.25
        {0.2f, 0, 200, 0.125f - 0.00001f},
        {1.f, 9, 100, 1.f},                // k = 8: only bin 9 above; clamped to 1
        {0.f, 4, 0, 0.f},                  // no votes, no divergence: unchanged
    };
    for (const Case &c : cases) {
        HostGrid one(1, 1, 1, 1.f);
        one.view.data.u(0, 0, 0) = c.u;
        one.view.data.bins(0, 0, 0, c.bin) = std::uint8_t(c.count);
        updateDenseU(one.view, DenseBinCenters(), s, 0, 0, 0);
        EXPECT_FLOAT_EQ(one.view.data.u(0, 0, 0), c.expected) << c.u << " bin " << c.bin;
    }
    HostGrid one(2, 1, 1, 1.f);
    one.view.data.u(1, 0, 0) = 1.f;
    updateDenseP(one.view, 1.f / 6.f, 0.02f, 0, 0, 0);
    EXPECT_EQ(halfToFloat(one.view.data.p(0, 0, 0, 0)), 1.f) << "projected onto the unit ball";
}

TEST(VoxelGridGpu, TrilinearResampling)
{
    HostGrid source(4, 3, 2, 1.f);
    source.forEach([&](int x, int y, int z) { source.view.data.u(x, y, z) = 0.2f * x - 0.1f * y + 0.05f * z; });
    HostGrid same(4, 3, 2, 1.f);
    same.forEach([&](int x, int y, int z) { interpolateDenseVoxel(same.view, source.view, x, y, z); });
    EXPECT_EQ(same.u, source.u);

    // Halving the voxel size over the same box: the outermost centres extrapolate a quarter voxel.
    HostGrid fine(8, 6, 4, 0.5f);
    fine.forEach([&](int x, int y, int z) { interpolateDenseVoxel(fine.view, source.view, x, y, z); });
    const float A = source.view.data.u(0, 0, 0), B = source.view.data.u(1, 0, 0);
    EXPECT_FLOAT_EQ(fine.view.data.u(0, 0, 0), A - 0.25f * (B - A) + (0.1f * 0.25f) - 0.05f * 0.25f);
    HostGrid steep(2, 1, 1, 1.f);
    steep.view.data.u(0, 0, 0) = 0.9f;
    steep.view.data.u(1, 0, 0) = -0.9f;
    HostGrid steepFine(4, 2, 2, 0.5f);
    steepFine.forEach([&](int x, int y, int z) { interpolateDenseVoxel(steepFine.view, steep.view, x, y, z); });
    EXPECT_FLOAT_EQ(steepFine.view.data.u(0, 0, 0), 1.f) << "0.9 + 0.25 x 1.8 clamped";
    EXPECT_FLOAT_EQ(steepFine.view.data.u(3, 1, 1), -1.f);
    EXPECT_FLOAT_EQ(steepFine.view.data.u(1, 0, 1), 0.45f);

    // A source one voxel thick along y and z is read on that layer.
    HostGrid thin(2, 1, 1, 1.f);
    thin.view.data.u(0, 0, 0) = 0.2f;
    thin.view.data.u(1, 0, 0) = 0.4f;
    HostGrid thinFine(4, 2, 2, 0.5f);
    thinFine.forEach([&](int x, int y, int z) { interpolateDenseVoxel(thinFine.view, thin.view, x, y, z); });
    EXPECT_FLOAT_EQ(thinFine.view.data.u(1, 1, 1), 0.25f);
    EXPECT_FLOAT_EQ(thinFine.view.data.u(1, 0, 0), 0.25f);
}
