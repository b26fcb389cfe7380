#pragma once

#include "nurvo/cuda/adaptive_range_image_integration_gpu.h"
#include "nurvo/cuda/adaptive_voxel_grid_gpu.h"
#include "nurvo/fusion/TreetopSolver.h"

#include <memory>
#include <vector>

namespace nurvo::cuda {

// The fusion's device side: one image set per part of the batch (the fusion's device grids) and
// the GPU TGV integration over them. Every call runs on the device selected first.
class GpuTreetopSolver : public TreetopSolver {
public:
    void selectDevice(std::int32_t device) override;
    void beginBatch() override;
    void addPart(const TGVPart &part, std::int32_t device, float rootSize, const Eigen::Vector3f &origin) override;
    void createIntegration(const AdaptiveMeshFusionOptions &options) override;
    void integrateView(const SrcView &view, const std::vector<std::uint32_t> &positions) override;
    void uploadRayVotes(std::size_t position, const TGVPart &part) override;
    void mergeRayVotes(bool ignoreViewVotesWhereRays, double multiplier) override;
    void applyWeightsToBins() override;
    void uploadNeighbors(std::size_t position, const TGVPart &part) override;
    void initialize(const std::vector<int> &fresh) override;
    void uploadValues(std::size_t position, const TGVPart &part) override;
    void optimize() override;
    void download(std::size_t position, TGVPart &part) override;
    void endBatch() override;

    std::vector<AdaptiveVoxelDataGPU<10>> device_grids;

private:
    std::unique_ptr<AdaptiveRangeImageIntegrationGPU> mIntegration;
};

// The integration's settings from the fusion options (iterations, vote widths, TGV steps and
// weights, flags, pyramid levels: mipmap_levels with mipmaps, else 1).
void configureIntegration(AdaptiveRangeImageIntegrationGPU &integration, const AdaptiveMeshFusionOptions &options);

} // namespace nurvo::cuda
