#pragma once

#include "nurvo/cuda/adaptive_integration_voxel.h"
#include "nurvo/cuda/adaptive_voxel_grid_gpu.h"
#include "nurvo/cuda/cuda_memory.h"

#include <cstdint>
#include <utility>
#include <vector>

class SrcView;

// The GPU TGV range-image integration over the device image sets of one batch
// of octree parts: depth-map votes, ray-vote merge, bin weighting, the start
// value and the primal-dual loop. It owns no device memory; every operation
// runs on the calling thread and returns when the device has finished.
namespace nurvo::cuda {

// A device array of count floats.
template <class T>
class LinearMemory;

template <>
class LinearMemory<float>
{
public:
    explicit LinearMemory(std::size_t count) : count(count) {}
    // Allocates count floats, replacing any previous allocation.
    void initializeMemory();
    // Copies n floats from the host to the device address plus byteOffset bytes.
    void writeData(const float *source, std::size_t n, std::size_t byteOffset);

    std::size_t count;
    std::shared_ptr<float> data;
};

// The camera of a view as the kernels read it (matrices column-major).
SrcCamera srcCamera(const SrcView &view);

// One-row, eleven-channel float view over the allocation of a neighbour table
// (shared ownership); std::runtime_error when it does not fit.
PitchMemory<float, 11> elevenChannelView(const PitchMemory<std::int32_t, 4> &other, std::size_t width);

// The second vote record (ray votes) of a view: eleven rows further on.
DeviceImage<float, 11> rayVoteRecord(const PitchMemory<float, 11> &view);

class AdaptiveRangeImageIntegrationGPU
{
public:
    // std::runtime_error when the sets use different devices.
    explicit AdaptiveRangeImageIntegrationGPU(std::vector<AdaptiveVoxelDataGPU<10>> &nodes);

    void initializeConstantMemory();
    // u of the listed sets from their histograms.
    void initialize(const std::vector<int> &indices);
    // Votes of one depth view into the vote scratch of the listed sets. depth: width x height floats, 0 = none.
    void integrate(const SrcCamera &view, const float *depth, const std::vector<int> &indices);
    void integrate(const SrcView &view, const std::vector<int> &indices);
    void mergeRayVotes(bool ignore_view_votes_where_rays, double ray_vote_multiplier);
    void applyWeightsToBins();
    void optimize(bool printResiduals);
    // (sigma, tau); std::runtime_error "Invalid step size method" for a method other than 0, 1, 2.
    std::pair<float, float> getStepSizes() const;
    float computePrimalResidual(AdaptiveVoxelDataGPU<10> &record);

    // The constant-memory contents these settings give.
    IntegrationConstants constants() const;

    std::vector<AdaptiveVoxelDataGPU<10>> *nodes;
    std::uint64_t iterations = 500;
    float near_surface_width_factor = 6.f;
    float occlusion_width_factor = 3.f;
    float empty_space_weight = 0.5f;
    float tau = 0.2f;
    float sigma = 0.2f;
    float theta = 1.f;
    float lambda = 0.16f;
    float alpha1 = 2.f;
    float alpha0 = 0.5f;
    float epsilon = 0.00001f;
    std::int32_t step_size_method = 1;
    bool apply_footprint_weight = true;
    bool apply_kernel_coverage_weight = true;
    bool add_full_space_vote_to_unvoted = true;
    bool use_rebalancing_with_reliability = true;
    std::int32_t pyramid_levels = 1;
};

// The kernels' launchers (adaptive_range_image_integration_gpu.cu; without CUDA each fails as "no device").
namespace adaptive_kernels {

// The images of one set the optimisation reads and writes.
struct RecordImages
{
    std::uint32_t capacity;
    std::uint32_t count;
    DeviceImage<std::int32_t, 4> neighbors;
    DeviceImage<std::uint8_t, 1> level;
    DeviceImage<std::uint8_t, 10> bins;
    DeviceImage<float, 1> u;
    DeviceImage<HalfBits, 3> p;
    DeviceImage<HalfBits, 3> w;
    DeviceImage<HalfBits, 6> r;
    DeviceImage<float, 1> uBar;
    DeviceImage<HalfBits, 3> wBar;
};

struct StepSettings
{
    float sigma, tau, theta, lambda, alpha1, alpha0, epsilon;
};

void uploadConstants(const IntegrationConstants &k);
void initializeU(std::uint32_t count, DeviceImage<std::uint8_t, 10> bins, DeviceImage<float, 1> u);
void integrate(std::uint32_t count, const SrcCamera &camera, const ImagePyramid &depth, VoteWidths widths,
               float rootSize, const float *origin, DeviceImage<std::int32_t, 3> coords,
               DeviceImage<std::uint8_t, 1> level, DeviceImage<float, 1> radius, DeviceImage<std::uint8_t, 10> bins,
               DeviceImage<float, 11> votes);
void mergeRayVotes(std::uint32_t count, DeviceImage<float, 11> viewVotes, DeviceImage<float, 11> rayVotes,
                   double multiplier, bool ignoreViewVotesWhereRays, bool rebalance);
void applyWeightsToBins(std::uint32_t count, DeviceImage<std::uint8_t, 10> bins, DeviceImage<float, 11> votes);
// InitExtrapolatedValues, then the iterations on two streams, the residual printed every 50 when asked.
void optimizeRecord(const RecordImages &images, const StepSettings &s, std::uint64_t iterations,
                    bool printResiduals);
// (sqrt(acc_u) + sqrt(acc_w)) / count.
float primalResidual(const RecordImages &images, float scale);

} // namespace adaptive_kernels

} // namespace nurvo::cuda
