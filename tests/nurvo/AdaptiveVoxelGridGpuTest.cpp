// The GPU image set, its transfers and the integration object's host side (no device needed).
#include "nurvo/View.h"
#include "nurvo/cuda/adaptive_range_image_integration_gpu.h"
#include "nurvo/cuda/adaptive_voxel_grid_gpu_transfer.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

using namespace nurvo::cuda;
using Transfer = AdaptiveVoxelDataGPU<10>::Transfer;

namespace {

using Voxel = AdaptiveVoxelData<VoxelDataTGV>;

Voxel voxel(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint8_t level)
{
    Voxel v{};
    v.key = MortonCode::fromCoordinates(x, y, z, level);
    for (auto &face : v.neighbors)
        std::fill(std::begin(face), std::end(face), VoxelCell::emptySlot);
    return v;
}

// Gives every image of the set a pitch wider than its rows (as an allocator may), without memory.
void widenPitches(AdaptiveVoxelDataGPU<10> &set)
{
    auto widen = [](auto &image) { image.pitch = image.rowBytes() + 40; };
    widen(set.voxel_coordinates);
    widen(set.voxel_levels);
    widen(set.voxel_neighbors);
    widen(set.voxel_bins);
    widen(set.voxel_scales);
    widen(set.voxel_values);
    widen(set.voxel_p);
    widen(set.voxel_r);
    widen(set.voxel_q);
    widen(set.voxel_values_bar);
    widen(set.voxel_r_bar);
}

bool deviceCallFails(const std::function<void()> &call, int &code, std::string &line)
{
    testing::internal::CaptureStderr();
    try {
        call();
    } catch (const CudaException &error) {
        code = error.code;
        line = testing::internal::GetCapturedStderr();
        return true;
    }
    testing::internal::GetCapturedStderr();
    return false;
}

} // namespace

TEST(AdaptiveVoxelGridGpu, ConstructionShapesEveryImage)
{
    const AdaptiveVoxelDataGPU<10> set(7);
    EXPECT_EQ(set.device, -1);
    EXPECT_EQ(set.setASize, 0u);
    EXPECT_EQ(set.cubeSize, 1.f);
    struct Row
    {
        std::size_t width, height, channels, element;
    };
    const std::pair<const char *, Row> images[] = {
        {"coordinates", {set.voxel_coordinates.width, set.voxel_coordinates.height, set.voxel_coordinates.channels, 4}},
        {"levels", {set.voxel_levels.width, set.voxel_levels.height, set.voxel_levels.channels, 1}},
        {"neighbors", {set.voxel_neighbors.width, set.voxel_neighbors.height, set.voxel_neighbors.channels, 4}},
        {"bins", {set.voxel_bins.width, set.voxel_bins.height, set.voxel_bins.channels, 1}},
        {"q", {set.voxel_q.width, set.voxel_q.height, set.voxel_q.channels, 2}},
        {"r_bar", {set.voxel_r_bar.width, set.voxel_r_bar.height, set.voxel_r_bar.channels, 2}},
    };
    const Row expected[] = {{7, 1, 3, 4}, {7, 1, 1, 1}, {7, 6, 4, 4}, {7, 1, 10, 1}, {7, 1, 6, 2}, {7, 1, 3, 2}};
    for (std::size_t k = 0; k < std::size(images); ++k) {
        EXPECT_EQ(images[k].second.width, expected[k].width) << images[k].first;
        EXPECT_EQ(images[k].second.height, expected[k].height) << images[k].first;
        EXPECT_EQ(images[k].second.channels, expected[k].channels) << images[k].first;
    }
    EXPECT_EQ(set.voxel_q.data, nullptr);
}

TEST(AdaptiveVoxelGridGpu, NeighbourRowsAndByteAddresses)
{
    AdaptiveVoxelDataGPU<10> set(4);
    widenPitches(set);
    TGVOctree octree;
    octree.voxels = {voxel(0, 0, 0, 0), voxel(1, 0, 1, 1), voxel(3, 2, 1, 2)};
    octree.setASize = 2;
    octree.voxels[1].neighbors[2][0] = 7;
    octree.voxels[1].neighbors[2][1] = 9;
    std::vector<unsigned char> staging = transfer::pack(set, Transfer::Neighbors, octree);
    ASSERT_EQ(staging.size(), std::size_t(24) * set.voxel_neighbors.pitch);
    // Slot s of face f of voxel i at byte (s x 6 + f) x pitch + 4 i.
    auto at = [&](int i, int f, int s) {
        std::int32_t v;
        std::memcpy(&v, staging.data() + (std::size_t(s) * 6 + f) * set.voxel_neighbors.pitch + 4 * i, 4);
        return v;
    };
    EXPECT_EQ(at(1, 2, 0), 7);
    EXPECT_EQ(at(1, 2, 1), 9);
    EXPECT_EQ(at(1, 2, 2), -1);
    EXPECT_EQ(at(1, 2, 3), -1);
    EXPECT_EQ(at(2, 5, 3), -1);
    EXPECT_EQ(at(3, 0, 0), 0) << "beyond the voxel count: zero";

    staging = transfer::pack(set, Transfer::Coordinates, octree);
    auto coordinate = [&](int i, int c) {
        std::int32_t v;
        std::memcpy(&v, staging.data() + std::size_t(c) * set.voxel_coordinates.pitch + 4 * i, 4);
        return v;
    };
    const int expected[3][3] = {{0, 0, 0}, {1, 0, 1}, {3, 2, 1}};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(coordinate(i, c), expected[i][c]) << i << ", " << c;
    staging = transfer::pack(set, Transfer::Levels, octree);
    EXPECT_EQ(staging[set.voxel_levels.pitch - 1], 0);
    EXPECT_EQ(staging[2], 2);
}

TEST(AdaptiveVoxelGridGpu, SolverStateRoundTripsBitForBit)
{
    AdaptiveVoxelDataGPU<10> set(5);
    widenPitches(set);
    const float inf = std::numeric_limits<float>::infinity();
    const Imath::half halves[] = {Imath::half(0.1f), Imath::half(-0.f), Imath::half(0.f), Imath::half(inf),
                                  Imath::half(-inf), Imath::half(5.96e-8f), Imath::half(-6.0e-5f), Imath::half(65504.f)};
    TGVOctree octree;
    for (int i = 0; i < 4; ++i)
        octree.voxels.push_back(voxel(i, 0, 0, 2));
    octree.setASize = 3;
    for (int i = 0; i < 4; ++i) {
        Voxel &v = octree.voxels[i];
        v.value = i == 1 ? std::numeric_limits<float>::denorm_min() : -0.75f * i;
        for (int c = 0; c < 3; ++c) {
            v.p[c] = halves[(i + c) % 8];
            v.r[c] = halves[(i + c + 3) % 8];
        }
        for (int c = 0; c < 6; ++c)
            v.q[c] = halves[(i + c + 5) % 8];
    }
    octree.voxels[2].q[4].setBits(0xFE01); // a NaN: comes back as 0x7FFF
    TGVOctree back = octree;
    for (Voxel &v : back.voxels) {
        v.value = 99.f;
        for (auto &h : v.p)
            h = Imath::half(7.f);
        for (auto &h : v.r)
            h = Imath::half(7.f);
        for (auto &h : v.q)
            h = Imath::half(7.f);
    }
    for (unsigned flag : transfer::kDownloadOrder) {
        std::vector<unsigned char> staging = transfer::pack(set, flag, octree);
        transfer::unpack(set, flag, staging, back);
    }
    for (int i = 0; i < 3; ++i) {
        const Voxel &a = octree.voxels[i], &b = back.voxels[i];
        EXPECT_EQ(nurvo::cuda::floatBits(b.value), nurvo::cuda::floatBits(a.value)) << i;
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(b.p[c].bits(), a.p[c].bits()) << i << " p" << c;
            EXPECT_EQ(b.r[c].bits(), a.r[c].bits()) << i << " r" << c;
        }
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(b.q[c].bits(), i == 2 && c == 4 ? 0x7FFF : a.q[c].bits()) << i << " q" << c;
    }
    EXPECT_EQ(back.voxels[3].value, 99.f) << "set B is not written";
    EXPECT_EQ(float(back.voxels[3].q[0]), 7.f);
}

TEST(AdaptiveVoxelGridGpu, UploadRefusesMoreVoxelsThanCapacity)
{
    AdaptiveVoxelDataGPU<10> set(2);
    set.setASize = 5;
    TGVOctree octree;
    octree.voxels = {voxel(0, 0, 0, 1), voxel(1, 0, 0, 1), voxel(0, 1, 0, 1)};
    octree.setASize = 3;
    try {
        set.upload<Transfer::Coordinates | Transfer::Levels | Transfer::Scales>(octree);
        FAIL() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "Size of the octree is greater than the allocated size");
    }
    EXPECT_EQ(set.setASize, 5u);
}

TEST(AdaptiveVoxelGridGpu, DeviceOperationsFailWithoutDevice)
{
    int code = 0;
    std::string line;
    AdaptiveVoxelDataGPU<10> set(3);
    if (!deviceCallFails([&] { set.initialize(); }, code, line))
        GTEST_SKIP() << "a CUDA device is present";
    EXPECT_TRUE(code == kCudaErrorNoDevice || code == kCudaErrorInsufficientDriver) << code;
    EXPECT_NE(line.find("cuda_memory:"), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);

    std::vector<AdaptiveVoxelDataGPU<10>> sets(2, AdaptiveVoxelDataGPU<10>(3));
    sets[0].setASize = sets[1].setASize = 3;
    sets[0].device = sets[1].device = 0;
    AdaptiveRangeImageIntegrationGPU integration(sets);
    const SrcCamera camera{};
    const std::vector<std::pair<const char *, std::function<void()>>> calls = {
        {"initialize", [&] { integration.initialize({0}); }},
        {"integrate", [&] { integration.integrate(camera, nullptr, {1}); }},
        {"mergeRayVotes", [&] { integration.mergeRayVotes(false, 1.0); }},
        {"applyWeightsToBins", [&] { integration.applyWeightsToBins(); }},
        {"optimize", [&] { integration.optimize(false); }},
    };
    for (const auto &[name, call] : calls) {
        ASSERT_TRUE(deviceCallFails(call, code, line)) << name;
        EXPECT_TRUE(code == kCudaErrorNoDevice || code == kCudaErrorInsufficientDriver) << name << " " << code;
        EXPECT_EQ(line.rfind(std::string("adaptive_range_image_integration_gpu:") + name + ":", 0), 0u) << line;
    }
#ifndef KORVENDA_HAVE_CUDA
    EXPECT_EQ(code, kCudaErrorNoDevice);
#endif
    // Calls that need no device work do nothing.
    EXPECT_FALSE(deviceCallFails([&] { integration.initialize({}); }, code, line));
    EXPECT_FALSE(deviceCallFails([&] { integration.integrate(camera, nullptr, {}); }, code, line));
}

TEST(AdaptiveRangeImageIntegrationGpu, SetsOnTwoDevicesAreRefused)
{
    std::vector<AdaptiveVoxelDataGPU<10>> sets(2, AdaptiveVoxelDataGPU<10>(1));
    sets[1].device = 1;
    sets[0].device = 0;
    try {
        AdaptiveRangeImageIntegrationGPU integration(sets);
        FAIL() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "AdaptiveRangeImageIntegrationGPU: all gpu voxel datas need to use the same GPU.");
    }
    std::vector<AdaptiveVoxelDataGPU<10>> none;
    AdaptiveRangeImageIntegrationGPU empty(none);
    empty.mergeRayVotes(true, 1.0);
    empty.applyWeightsToBins();
    empty.optimize(false); // nothing to optimise
}

TEST(AdaptiveRangeImageIntegrationGpu, StepSizes)
{
    std::vector<AdaptiveVoxelDataGPU<10>> sets;
    AdaptiveRangeImageIntegrationGPU integration(sets);
    EXPECT_EQ(integration.iterations, 500u);
    EXPECT_EQ(integration.getStepSizes(), std::make_pair(0.196396098f, 0.196396098f));
    EXPECT_FLOAT_EQ(integration.getStepSizes().first, 0.99f / std::sqrt(25.41f));
    integration.step_size_method = 2;
    EXPECT_EQ(integration.getStepSizes(), std::make_pair(0.0981980488f, 0.0981980488f));
    integration.step_size_method = 0;
    integration.sigma = 0.3f;
    integration.tau = 0.1f;
    EXPECT_EQ(integration.getStepSizes(), std::make_pair(0.3f, 0.1f));
    integration.step_size_method = 3;
    EXPECT_THROW(
        {
            try {
                integration.getStepSizes();
            } catch (const std::runtime_error &e) {
                EXPECT_STREQ(e.what(), "Invalid step size method");
                throw;
            }
        },
        std::runtime_error);
}

TEST(AdaptiveRangeImageIntegrationGpu, ElevenChannelViewOverTheNeighbourTable)
{
    PitchMemory<std::int32_t, 4> table(100, 6);
    table.pitch = 512;
    const PitchMemory<float, 11> view = elevenChannelView(table, 100);
    EXPECT_EQ(view.pitch, 512u);
    EXPECT_EQ(view.height, 1u);
    EXPECT_EQ(view.width, 100u);
    EXPECT_EQ(reinterpret_cast<char *>(rayVoteRecord(view).data) - reinterpret_cast<char *>(view.data.get()),
              11 * 512);

    PitchMemory<std::int32_t, 4> oneRow(100, 1);
    oneRow.pitch = 512;
    EXPECT_THROW(elevenChannelView(oneRow, 100), std::runtime_error);
    EXPECT_THROW(elevenChannelView(table, 129), std::runtime_error); // pitch below 4 x width
}

TEST(AdaptiveRangeImageIntegrationGpu, CameraOfAViewProjectsLikeTheView)
{
    Eigen::Matrix3f K;
    K << 500.f, 0.f, 320.f, 0.f, 480.f, 240.f, 0.f, 0.f, 1.f;
    SrcView view(640, 480, K);
    view.R = Eigen::AngleAxisf(0.3f, Eigen::Vector3f(1.f, 2.f, 3.f).normalized()).toRotationMatrix();
    view.t = Eigen::Vector3f(0.5f, -1.f, 4.f);
    view.updateProjection();
    const SrcCamera camera = srcCamera(view);
    const Eigen::Vector3f X(0.2f, -0.3f, 1.5f);
    float px, py;
    ASSERT_TRUE(projectSrc(camera, X.data(), px, py));
    const Eigen::Vector2f expected = view.project(X);
    EXPECT_NEAR(px, expected.x(), 1e-3f);
    EXPECT_NEAR(py, expected.y(), 1e-3f);
    float back[3];
    unprojectSrc(camera, px, py, view.depthOf(X), back);
    EXPECT_NEAR(back[0], X.x(), 1e-4f);
    EXPECT_NEAR(back[1], X.y(), 1e-4f);
    EXPECT_NEAR(back[2], X.z(), 1e-4f);
}
