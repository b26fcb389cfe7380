#pragma once

#include "nurvo/integration/AdaptiveRangeImageIntegration.h"

#include <Eigen/Core>

#include <array>
#include <vector>

// Second-order total generalised variation on the CPU over VoxelDataTGV voxels (u = value, the
// field v = r): primal-dual with extrapolation, p bounded by alpha1 and q by alpha0 per component.
// optimize prints its step sizes and, from the second iteration on, one residual line per
// iteration to standard output, and stops early when the residual falls below tolerance.
class AdaptiveRangeImageIntegrationTGV : public AdaptiveRangeImageIntegration {
 public:
  using Octree = ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<VoxelDataTGV>>;
  static constexpr float L = 5.0408335f;  // sqrt(25.41), the operator bound of the step sizes

  // Sets p and q of every voxel to 0; bins, u, v and radius are left as they are.
  AdaptiveRangeImageIntegrationTGV(const Eigen::Vector3f& origin, Octree& octree, float root_size);

  // Throws std::invalid_argument in weighted-mean mode, which the TGV data step cannot use.
  void applyWeightsToBins() override;
  void initialize() override;
  OptimizationResult optimize(std::function<void()> callback, std::uint64_t objective_samples) override;
  void integrate(const SrcView& view, const DepthSampler& sampler) override;

  // (tau, sigma, L) of step_size_method 0, 1 or 2; std::runtime_error for any other method.
  std::array<float, 3> getStepSizes() const;
  float computeObjectiveValue(const std::array<float, 10>& centres, const std::array<float, 10>& weights) const;
  // (sqrt(sum ((u - ubar) / theta)^2) + sqrt(sum |v - vbar|^2)) / N over all voxels.
  float computePrimalResidualFromBar(const std::vector<float>& ubar, const std::vector<Eigen::Vector3f>& vbar) const;
  // (sqrt(sum |p - p0|^2) + sqrt(sum |q - q0|^2)) / N over all voxels.
  float computeDualResidual(const std::vector<Eigen::Vector3f>& p0,
                            const std::vector<Eigen::Matrix<float, 6, 1>>& q0) const;

  // The gradient of ubar when given, else of u.
  Eigen::Vector3f getGradientU(std::uint32_t voxel, const std::vector<float>* ubar = nullptr) const;
  float getDivergenceP(std::uint32_t voxel) const;
  std::array<float, 6> getSymmetricGradientV(std::uint32_t voxel, const std::vector<Eigen::Vector3f>& vbar) const;
  Eigen::Vector3f getDivergenceQ(std::uint32_t voxel) const;

  float tau = 0.02f;
  float sigma = 0.02f;
  float theta = 1.0f;
  float lambda = 0.16f;
  float alpha1 = 2.0f;
  float alpha0 = 0.5f;
  float epsilon = 0.00001f;
  std::int32_t step_size_method = 2;
  float step_scale = 0.99f;
  float tolerance = 0.000001f;
  float root_size;
  Eigen::Vector3f origin;

 private:
  Octree& octree;
};
