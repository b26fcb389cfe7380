// The fusion's GPU solver: the integration's settings, the ray-vote staging and the refusals
// that need no device.
#include "nurvo/cuda/CudaException.h"
#include "nurvo/cuda/GpuTreetopSolver.h"
#include "nurvo/cuda/adaptive_voxel_grid_gpu_transfer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace nurvo::cuda;
using Voxel = AdaptiveVoxelData<VoxelDataTGV>;

TEST(GpuTreetopSolverTest, IntegrationSettingsFromOptions)
{
    AdaptiveMeshFusionOptions options;
    options.iterations = 77;
    options.near_surface_width_factor = 5.f;
    options.occlusion_width_factor = 2.5f;
    options.empty_space_weight = 0.25f;
    options.tgv_tau = 0.1f;
    options.tgv_sigma = 0.3f;
    options.tgv_theta = 0.9f;
    options.tgv_regularization = 0.2f;
    options.tgv_alpha1 = 1.5f;
    options.tgv_alpha0 = 0.75f;
    options.tgv_epsilon = 0.001f;
    options.tgv_step_size_method = 0;
    options.apply_footprint_weight = 0;
    options.apply_kernel_coverage_weight = 1;
    options.unvoted_to_full = 0;
    options.use_rebalancing_with_reliability = 0;
    options.mipmap_levels = 5;
    std::vector<AdaptiveVoxelDataGPU<10>> none;
    AdaptiveRangeImageIntegrationGPU integration(none);
    configureIntegration(integration, options);
    EXPECT_EQ(integration.iterations, 77u);
    EXPECT_EQ(integration.near_surface_width_factor, 5.f);
    EXPECT_EQ(integration.occlusion_width_factor, 2.5f);
    EXPECT_EQ(integration.empty_space_weight, 0.25f);
    EXPECT_EQ(integration.tau, 0.1f);
    EXPECT_EQ(integration.sigma, 0.3f);
    EXPECT_EQ(integration.theta, 0.9f);
    EXPECT_EQ(integration.lambda, 0.2f);
    EXPECT_EQ(integration.alpha1, 1.5f);
    EXPECT_EQ(integration.alpha0, 0.75f);
    EXPECT_EQ(integration.epsilon, 0.001f);
    EXPECT_EQ(integration.step_size_method, 0);
    EXPECT_FALSE(integration.apply_footprint_weight);
    EXPECT_TRUE(integration.apply_kernel_coverage_weight);
    EXPECT_FALSE(integration.add_full_space_vote_to_unvoted);
    EXPECT_FALSE(integration.use_rebalancing_with_reliability);
    EXPECT_EQ(integration.pyramid_levels, 5);
    options.mipmaps = 0;
    configureIntegration(integration, options);
    EXPECT_EQ(integration.pyramid_levels, 1);
}

// Row k of the staging holds accumulator k of each set-A voxel as the nearest float; set B and
// the columns past set A stay zero.
TEST(GpuTreetopSolverTest, RayVoteStagingRowsAndColumns)
{
    TGVOctree octree;
    octree.voxels.resize(4);
    octree.setASize = 3;
    for (std::size_t i = 0; i < 4; ++i)
        for (int k = 0; k < 11; ++k)
            octree.voxels[i].nodeData().values[k] = 1.0 + double(i) * 100.0 + k + 1e-12;
    const std::size_t pitch = 64;
    const std::vector<unsigned char> staging = transfer::uploadNodeDoubles(octree, pitch);
    ASSERT_EQ(staging.size(), 11 * pitch);
    for (std::size_t k = 0; k < 11; ++k)
        for (std::size_t i = 0; i < pitch / 4; ++i) {
            float value;
            std::memcpy(&value, staging.data() + k * pitch + i * 4, 4);
            EXPECT_EQ(value, i < 3 ? float(1.0 + double(i) * 100.0 + double(k) + 1e-12) : 0.f) << k << " " << i;
        }
    EXPECT_THROW(transfer::uploadNodeDoubles(octree, 8), std::runtime_error);
}

TEST(GpuTreetopSolverTest, RayVoteUploadRefusesAnOversizedOctree)
{
    TGVOctree octree;
    octree.voxels.resize(5);
    octree.setASize = 5;
    AdaptiveVoxelDataGPU<10> set(4);
    try {
        set.uploadRayVotes(octree);
        FAIL() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "uploadRayVotes: octree larger than GPU allocation");
    }
    EXPECT_EQ(set.setASize, 0u);
}

TEST(GpuTreetopSolverTest, DeviceSelectionFailsWithoutDevice)
{
    GpuTreetopSolver solver;
    try {
        testing::internal::CaptureStderr();
        solver.selectDevice(0);
        testing::internal::GetCapturedStderr();
        GTEST_SKIP() << "a CUDA device is present";
    } catch (const CudaException &error) {
        const std::string line = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(error.code == kCudaErrorNoDevice || error.code == kCudaErrorInsufficientDriver) << error.code;
        EXPECT_NE(line.find("runCoarseToFine"), std::string::npos) << line;
    }
}

} // namespace
