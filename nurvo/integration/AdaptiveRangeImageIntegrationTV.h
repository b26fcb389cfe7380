#pragma once

#include "nurvo/integration/AdaptiveRangeImageIntegration.h"

// Relaxed total-variation integration on the CPU over VoxelData voxels: per iteration a dual step
// on p (projected to the unit ball), a data step v that moves u towards the weighted median of
// the bin centres within its bin interval, and u = v + theta div p clamped to [-1, 1].
class AdaptiveRangeImageIntegrationTV : public AdaptiveRangeImageIntegration {
 public:
  using Octree = ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<VoxelData>>;

  // Sets p of every voxel to 0; bins, u and radius are left as they are.
  AdaptiveRangeImageIntegrationTV(const Eigen::Vector3f& origin, Octree& octree, float root_size);

  void applyWeightsToBins() override;
  void initialize() override;
  OptimizationResult optimize(std::function<void()> callback, std::uint64_t objective_samples) override;
  void integrate(const SrcView& view, const DepthSampler& sampler) override;

  // lambda x data term + |grad u| summed over set A.
  float computeObjectiveValue(const std::array<float, 10>& centres, const std::array<float, 10>& weights) const;
  Eigen::Vector3f getGradientU(std::uint32_t voxel) const;
  float getDivergenceP(std::uint32_t voxel) const;

  float tau = 1.f / 6.f;
  float theta = 0.02f;
  float lambda = 0.16f;
  float epsilon = 0.00001f;
  float root_size;
  Eigen::Vector3f origin;

 private:
  // The data-fitted value of one voxel for its current u.
  float dataStep(const VoxelData& voxel, const std::array<float, 10>& centres,
                 const std::array<float, 10>& weights) const;

  Octree& octree;
};

// The number of iterations between two objective entries of optimize.
std::uint64_t objectiveStride(std::uint64_t iterations, std::uint64_t objective_samples);
