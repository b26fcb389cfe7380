#include "nurvo/cuda/adaptive_range_image_integration_gpu.h"

#include "nurvo/View.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace nurvo::cuda {

namespace {
constexpr const char *kPath = "adaptive_range_image_integration_gpu";
} // namespace

void LinearMemory<float>::initializeMemory()
{
    std::size_t pitch = 0;
    data = ownDevicePointer<float>(runtime::mallocPitch(&pitch, count * sizeof(float), 1));
}

void LinearMemory<float>::writeData(const float *source, std::size_t n, std::size_t byteOffset)
{
    const std::size_t bytes = n * sizeof(float);
    runtime::copy2D(reinterpret_cast<char *>(data.get()) + byteOffset, bytes, source, bytes, bytes, 1, true);
}

SrcCamera srcCamera(const SrcView &view)
{
    SrcCamera camera{};
    std::copy(view.K.data(), view.K.data() + 9, camera.K);
    std::copy(view.Kinv.data(), view.Kinv.data() + 9, camera.Kinv);
    std::copy(view.R.data(), view.R.data() + 9, camera.R);
    std::copy(view.t.data(), view.t.data() + 3, camera.t);
    camera.width = view.width;
    camera.height = view.height;
    return camera;
}

PitchMemory<float, 11> elevenChannelView(const PitchMemory<std::int32_t, 4> &other, std::size_t width)
{
    if (other.pitch < 4 * width || other.rows() < 11)
        throw std::runtime_error("New memory layout does not fit within existing allocation");
    PitchMemory<float, 11> view(width, 1);
    view.pitch = other.pitch;
    view.data = std::shared_ptr<float>(other.data, reinterpret_cast<float *>(other.data.get()));
    return view;
}

DeviceImage<float, 11> rayVoteRecord(const PitchMemory<float, 11> &view)
{
    DeviceImage<float, 11> out = view.deviceImage();
    out.data = reinterpret_cast<float *>(reinterpret_cast<char *>(out.data) + 11 * view.pitch);
    return out;
}

AdaptiveRangeImageIntegrationGPU::AdaptiveRangeImageIntegrationGPU(std::vector<AdaptiveVoxelDataGPU<10>> &nodes)
    : nodes(&nodes)
{
    for (const AdaptiveVoxelDataGPU<10> &set : nodes)
        if (set.device != nodes.front().device)
            throw std::runtime_error(
                "AdaptiveRangeImageIntegrationGPU: all gpu voxel datas need to use the same GPU.");
}

IntegrationConstants AdaptiveRangeImageIntegrationGPU::constants() const
{
    IntegrationConstants k;
    k.emptySpaceWeight = empty_space_weight;
    k.applyFootprintWeight = apply_footprint_weight;
    k.applyKernelCoverageWeight = apply_kernel_coverage_weight;
    k.addFullSpaceVoteToUnvoted = add_full_space_vote_to_unvoted;
    k.useRebalancingWithReliability = use_rebalancing_with_reliability;
    return k;
}

void AdaptiveRangeImageIntegrationGPU::initializeConstantMemory() { adaptive_kernels::uploadConstants(constants()); }

void AdaptiveRangeImageIntegrationGPU::initialize(const std::vector<int> &indices)
{
    for (int j : indices) {
        AdaptiveVoxelDataGPU<10> &set = nodes->at(j);
        adaptive_runtime::setDevice(set.device, kPath, "initialize", __LINE__);
        initializeConstantMemory();
        if (set.setASize == 0) // a zero-block launch is refused by the runtime
            continue;
        adaptive_kernels::initializeU(set.setASize, set.voxel_bins.deviceImage(), set.voxel_values.deviceImage());
    }
}

void AdaptiveRangeImageIntegrationGPU::integrate(const SrcCamera &view, const float *depth,
                                                 const std::vector<int> &indices)
{
    if (indices.empty())
        return;
    adaptive_runtime::setDevice(nodes->front().device, kPath, "integrate", __LINE__);
    ImagePyramid pyramid;
    const std::size_t total = describePyramid(view.width, view.height, pyramid_levels, pyramid);
    LinearMemory<float> buffer(total);
    if (total > 0) {
        buffer.initializeMemory();
        buffer.writeData(depth, std::size_t(view.width) * std::size_t(view.height), 0);
        pyramid.data = buffer.data.get();
        generateLevels(pyramid);
    }
    initializeConstantMemory();
    for (int j : indices) {
        AdaptiveVoxelDataGPU<10> &set = nodes->at(j);
        if (set.setASize == 0)
            continue;
        const PitchMemory<float, 11> votes = elevenChannelView(set.voxel_neighbors, set.setASize);
        adaptive_kernels::integrate(set.setASize, view, pyramid, {near_surface_width_factor, occlusion_width_factor},
                                    set.cubeSize, set.cubeOrigin, set.voxel_coordinates.deviceImage(),
                                    set.voxel_levels.deviceImage(), set.voxel_scales.deviceImage(),
                                    set.voxel_bins.deviceImage(), votes.deviceImage());
    }
}

void AdaptiveRangeImageIntegrationGPU::integrate(const SrcView &view, const std::vector<int> &indices)
{
    integrate(srcCamera(view), view.depth.data(), indices);
}

void AdaptiveRangeImageIntegrationGPU::mergeRayVotes(bool ignore_view_votes_where_rays, double ray_vote_multiplier)
{
    for (AdaptiveVoxelDataGPU<10> &set : *nodes) {
        adaptive_runtime::setDevice(set.device, kPath, "mergeRayVotes", __LINE__);
        if (set.setASize == 0)
            continue;
        const PitchMemory<float, 11> votes = elevenChannelView(set.voxel_neighbors, set.setASize);
        adaptive_kernels::mergeRayVotes(set.setASize, votes.deviceImage(), rayVoteRecord(votes), ray_vote_multiplier,
                                        ignore_view_votes_where_rays, use_rebalancing_with_reliability);
    }
}

void AdaptiveRangeImageIntegrationGPU::applyWeightsToBins()
{
    for (AdaptiveVoxelDataGPU<10> &set : *nodes) {
        adaptive_runtime::setDevice(set.device, kPath, "applyWeightsToBins", __LINE__);
        initializeConstantMemory();
        if (set.setASize == 0)
            continue;
        const PitchMemory<float, 11> votes = elevenChannelView(set.voxel_neighbors, set.setASize);
        adaptive_kernels::applyWeightsToBins(set.setASize, set.voxel_bins.deviceImage(), votes.deviceImage());
    }
}

std::pair<float, float> AdaptiveRangeImageIntegrationGPU::getStepSizes() const
{
    switch (step_size_method) {
    case 0: return {sigma, tau};
    case 1: return {0.196396098f, 0.196396098f};
    case 2: return {0.0981980488f, 0.0981980488f};
    default: throw std::runtime_error("Invalid step size method");
    }
}

namespace {

adaptive_kernels::RecordImages recordImages(AdaptiveVoxelDataGPU<10> &set)
{
    return {set.capacity,
            set.setASize,
            set.voxel_neighbors.deviceImage(),
            set.voxel_levels.deviceImage(),
            set.voxel_bins.deviceImage(),
            set.voxel_values.deviceImage(),
            set.voxel_p.deviceImage(),
            set.voxel_r.deviceImage(),
            set.voxel_q.deviceImage(),
            set.voxel_values_bar.deviceImage(),
            set.voxel_r_bar.deviceImage()};
}

} // namespace

void AdaptiveRangeImageIntegrationGPU::optimize(bool printResiduals)
{
    if (nodes->empty())
        return;
    adaptive_runtime::setDevice(nodes->front().device, kPath, "optimize", __LINE__);
    initializeConstantMemory();
    const auto [stepSigma, stepTau] = getStepSizes();
    std::cout << "Using step sizes: tau=" << double(stepTau) << ", sigma=" << double(stepSigma)
              << ", theta=" << double(theta) << std::endl;
    if (!printResiduals)
        std::cout << "Residuals printing disabled" << std::endl;
    const adaptive_kernels::StepSettings s{stepSigma, stepTau, theta, lambda, alpha1, alpha0, epsilon};
    for (AdaptiveVoxelDataGPU<10> &set : *nodes) {
        if (set.setASize == 0)
            continue;
        adaptive_kernels::optimizeRecord(recordImages(set), s, iterations, printResiduals);
    }
}

float AdaptiveRangeImageIntegrationGPU::computePrimalResidual(AdaptiveVoxelDataGPU<10> &record)
{
    return adaptive_kernels::primalResidual(recordImages(record), 1.f / theta);
}

} // namespace nurvo::cuda
