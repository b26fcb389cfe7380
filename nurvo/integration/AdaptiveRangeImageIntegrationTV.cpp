#include "nurvo/integration/AdaptiveRangeImageIntegrationTV.h"

#include "nurvo/integration/FiniteDifferences.h"
#include "nurvo/integration/ObjectiveSum.h"

#include <algorithm>
#include <cmath>

namespace fd = finite_differences;

std::uint64_t objectiveStride(std::uint64_t iterations, std::uint64_t objective_samples) {
  return objective_samples > 0 && objective_samples < iterations ? iterations / objective_samples : 1;
}

AdaptiveRangeImageIntegrationTV::AdaptiveRangeImageIntegrationTV(const Eigen::Vector3f& origin, Octree& octree,
                                                                 float root_size)
    : root_size(root_size), origin(origin), octree(octree) {
  for (auto& voxel : octree.voxels)
    for (Imath::half& p : voxel.p) p = Imath::half(0.f);
}

void AdaptiveRangeImageIntegrationTV::integrate(const SrcView& view, const DepthSampler& sampler) {
  AdaptiveRangeImageIntegration::integrate(octree, view, sampler, options, root_size, origin);
}

void AdaptiveRangeImageIntegrationTV::applyWeightsToBins() {
  AdaptiveRangeImageIntegration::applyWeightsToBins(octree, options);
}

void AdaptiveRangeImageIntegrationTV::initialize() {
  const std::array<float, 10> weights = binWeights(options.empty_space_weight);
  octree.ForEachVoxelDo([&](unsigned i) {
    auto& voxel = octree.voxels[i];
    voxel.value = initialValue(voxel.bins, weights);
    for (Imath::half& p : voxel.p) p = Imath::half(0.f);
  });
}

Eigen::Vector3f AdaptiveRangeImageIntegrationTV::getGradientU(std::uint32_t voxel) const {
  return fd::gradient(octree.voxels, voxel, fd::gradientKind(options.gradient_direction),
                      [this](std::uint32_t j, int) { return octree.voxels[j].value; });
}

float AdaptiveRangeImageIntegrationTV::getDivergenceP(std::uint32_t voxel) const {
  return fd::divergence(octree.voxels, voxel, fd::divergenceKind(options.gradient_direction),
                        [this](std::uint32_t j, int axis) { return float(octree.voxels[j].p[axis]); });
}

float AdaptiveRangeImageIntegrationTV::dataStep(const VoxelData& voxel, const std::array<float, 10>& c,
                                                const std::array<float, 10>& w) const {
  const float u = voxel.value;
  if (options.use_weighted_mean) {
    float m, a;
    storedMean(voxel.bins, m, a);
    return std::isnan(m) ? u : u + a * lambda * theta * options.mean_data_weight * (m - u);
  }
  const int k = binInterval(u);
  float below = 0.f, above = 0.f;
  for (int i = 0; i <= k; ++i) below += w[std::size_t(i)] * float(voxel.bins[i]);
  for (int i = k + 1; i < 10; ++i) above += w[std::size_t(i)] * float(voxel.bins[i]);
  float v = u + (above - below) * lambda * theta;
  v = std::max(c[std::size_t(k)] - epsilon, v);
  return std::min(c[std::size_t(k) + 1] + epsilon, v);
}

OptimizationResult AdaptiveRangeImageIntegrationTV::optimize(std::function<void()> callback,
                                                             std::uint64_t objective_samples) {
  OptimizationResult history;
  const std::uint64_t iterations = options.iterations;
  if (iterations == 0) return history;
  const std::uint64_t stride = objectiveStride(iterations, objective_samples);
  const std::array<float, 10> centres = optimisationCentres();
  const std::array<float, 10> weights = binWeights(options.empty_space_weight);
  for (std::uint64_t it = 0; it < iterations; ++it) {
    callback();
    octree.ForEachVoxelDo([&](unsigned i) {
      auto& voxel = octree.voxels[i];
      const Eigen::Vector3f g = getGradientU(i);
      Eigen::Vector3f p(float(voxel.p[0]), float(voxel.p[1]), float(voxel.p[2]));
      p += (tau / theta) * g;
      const float n = p.norm();
      if (n > 1.f) p /= n;
      for (int c = 0; c < 3; ++c) voxel.p[c] = Imath::half(p[c]);
    });
    octree.ForEachVoxelDo([&](unsigned i) {
      auto& voxel = octree.voxels[i];
      const float u = dataStep(voxel, centres, weights) + theta * getDivergenceP(i);
      voxel.value = u < -1.f ? -1.f : std::min(1.f, u);
    });
    if (it % stride == 0 || it == iterations - 1)
      history.entries.push_back({it, computeObjectiveValue(centres, weights)});
  }
  return history;
}

float AdaptiveRangeImageIntegrationTV::computeObjectiveValue(const std::array<float, 10>& centres,
                                                             const std::array<float, 10>& weights) const {
  return objectiveSum(octree, [&](unsigned i) {
    const auto& voxel = octree.voxels[i];
    const double D = options.use_weighted_mean ? meanDataTerm(voxel.bins, voxel.value)
                                               : histogramDataTerm(voxel.bins, voxel.value, centres, weights);
    return double(lambda) * D + double(getGradientU(i).norm());
  });
}
