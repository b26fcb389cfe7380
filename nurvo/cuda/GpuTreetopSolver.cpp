#include "nurvo/cuda/GpuTreetopSolver.h"

#include "nurvo/cuda/adaptive_voxel_grid_gpu_transfer.h"

#include <stdexcept>

namespace nurvo::cuda {

namespace {

using Transfer = AdaptiveVoxelDataGPU<10>::Transfer;
constexpr unsigned kPositions = Transfer::Coordinates | Transfer::Levels | Transfer::Scales;
constexpr unsigned kSolverValues = Transfer::Values | Transfer::P | Transfer::R | Transfer::Q;

} // namespace

void configureIntegration(AdaptiveRangeImageIntegrationGPU &integration, const AdaptiveMeshFusionOptions &options)
{
    integration.iterations = options.iterations;
    integration.near_surface_width_factor = options.near_surface_width_factor;
    integration.occlusion_width_factor = options.occlusion_width_factor;
    integration.empty_space_weight = options.empty_space_weight;
    integration.tau = options.tgv_tau;
    integration.sigma = options.tgv_sigma;
    integration.theta = options.tgv_theta;
    integration.lambda = options.tgv_regularization;
    integration.alpha1 = options.tgv_alpha1;
    integration.alpha0 = options.tgv_alpha0;
    integration.epsilon = options.tgv_epsilon;
    integration.step_size_method = options.tgv_step_size_method;
    integration.apply_footprint_weight = options.apply_footprint_weight != 0;
    integration.apply_kernel_coverage_weight = options.apply_kernel_coverage_weight != 0;
    integration.add_full_space_vote_to_unvoted = options.unvoted_to_full != 0;
    integration.use_rebalancing_with_reliability = options.use_rebalancing_with_reliability != 0;
    integration.pyramid_levels = options.mipmaps ? options.mipmap_levels : 1;
}

void GpuTreetopSolver::selectDevice(std::int32_t device)
{
    adaptive_runtime::setDevice(device, "nurvo/fusion/CoarseToFine", "runCoarseToFine", __LINE__);
}

void GpuTreetopSolver::beginBatch()
{
    mIntegration.reset();
    device_grids.clear();
}

void GpuTreetopSolver::addPart(const TGVPart &part, std::int32_t device, float rootSize,
                               const Eigen::Vector3f &origin)
{
    if (mIntegration)
        throw std::logic_error("GpuTreetopSolver: parts are added before the integration is made");
    device_grids.emplace_back(static_cast<std::uint32_t>(part.voxels.size()));
    AdaptiveVoxelDataGPU<10> &grid = device_grids.back();
    grid.device = device;
    grid.cubeSize = rootSize;
    for (int a = 0; a < 3; ++a)
        grid.cubeOrigin[a] = origin[a];
    grid.initialize();
    grid.upload<kPositions>(part);
}

void GpuTreetopSolver::createIntegration(const AdaptiveMeshFusionOptions &options)
{
    mIntegration = std::make_unique<AdaptiveRangeImageIntegrationGPU>(device_grids);
    configureIntegration(*mIntegration, options);
}

void GpuTreetopSolver::integrateView(const SrcView &view, const std::vector<std::uint32_t> &positions)
{
    mIntegration->integrate(view, std::vector<int>(positions.begin(), positions.end()));
}

void GpuTreetopSolver::uploadRayVotes(std::size_t position, const TGVPart &part)
{
    device_grids.at(position).uploadRayVotes(part);
}

void GpuTreetopSolver::mergeRayVotes(bool ignoreViewVotesWhereRays, double multiplier)
{
    mIntegration->mergeRayVotes(ignoreViewVotesWhereRays, multiplier);
}

void GpuTreetopSolver::applyWeightsToBins() { mIntegration->applyWeightsToBins(); }

void GpuTreetopSolver::uploadNeighbors(std::size_t position, const TGVPart &part)
{
    device_grids.at(position).upload<Transfer::Neighbors>(part);
}

void GpuTreetopSolver::initialize(const std::vector<int> &fresh) { mIntegration->initialize(fresh); }

void GpuTreetopSolver::uploadValues(std::size_t position, const TGVPart &part)
{
    device_grids.at(position).upload<kSolverValues>(part);
}

void GpuTreetopSolver::optimize() { mIntegration->optimize(false); }

void GpuTreetopSolver::download(std::size_t position, TGVPart &part)
{
    device_grids.at(position).download<kSolverValues>(part);
}

void GpuTreetopSolver::endBatch() { mIntegration.reset(); }

} // namespace nurvo::cuda
