#include "nurvo/integration/AdaptiveRangeImageIntegrationTGV.h"

#include "nurvo/integration/AdaptiveRangeImageIntegrationTV.h"
#include "nurvo/integration/FiniteDifferences.h"
#include "nurvo/integration/ObjectiveSum.h"

#include <tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

namespace fd = finite_differences;

AdaptiveRangeImageIntegrationTGV::AdaptiveRangeImageIntegrationTGV(const Eigen::Vector3f& origin, Octree& octree,
                                                                   float root_size)
    : root_size(root_size), origin(origin), octree(octree) {
  for (auto& voxel : octree.voxels) {
    for (Imath::half& p : voxel.p) p = Imath::half(0.f);
    for (Imath::half& q : voxel.q) q = Imath::half(0.f);
  }
}

void AdaptiveRangeImageIntegrationTGV::integrate(const SrcView& view, const DepthSampler& sampler) {
  AdaptiveRangeImageIntegration::integrate(octree, view, sampler, options, root_size, origin);
}

void AdaptiveRangeImageIntegrationTGV::applyWeightsToBins() {
  if (options.use_weighted_mean)
    throw std::invalid_argument("The TGV integration does not support use_weighted_mean");
  AdaptiveRangeImageIntegration::applyWeightsToBins(octree, options);
}

void AdaptiveRangeImageIntegrationTGV::initialize() {
  const std::array<float, 10> weights = binWeights(options.empty_space_weight);
  octree.ForEachVoxelDo([&](unsigned i) {
    auto& voxel = octree.voxels[i];
    voxel.value = initialValue(voxel.bins, weights);
    for (Imath::half& p : voxel.p) p = Imath::half(0.f);
    for (Imath::half& r : voxel.r) r = Imath::half(0.f);
    for (Imath::half& q : voxel.q) q = Imath::half(0.f);
  });
}

std::array<float, 3> AdaptiveRangeImageIntegrationTGV::getStepSizes() const {
  switch (step_size_method) {
    case 0:
      return {tau, sigma, 0.f};
    case 1: {
      float t = step_scale / L;
      const float norm = t * t * L * L;
      if (norm >= 1.f) t *= 0.99f / std::sqrt(norm);
      return {t, t, L};
    }
    case 2: {
      const float t = 0.99f / L * 0.5f;
      return {t, t, L};
    }
    default:
      throw std::runtime_error("Invalid step size method");
  }
}

Eigen::Vector3f AdaptiveRangeImageIntegrationTGV::getGradientU(std::uint32_t voxel,
                                                               const std::vector<float>* ubar) const {
  const fd::Kind kind = fd::gradientKind(options.gradient_direction);
  if (ubar) return fd::gradient(octree.voxels, voxel, kind, [ubar](std::uint32_t j, int) { return (*ubar)[j]; });
  return fd::gradient(octree.voxels, voxel, kind, [this](std::uint32_t j, int) { return octree.voxels[j].value; });
}

float AdaptiveRangeImageIntegrationTGV::getDivergenceP(std::uint32_t voxel) const {
  return fd::divergence(octree.voxels, voxel, fd::divergenceKind(options.gradient_direction),
                        [this](std::uint32_t j, int axis) { return float(octree.voxels[j].p[axis]); });
}

std::array<float, 6> AdaptiveRangeImageIntegrationTGV::getSymmetricGradientV(
    std::uint32_t voxel, const std::vector<Eigen::Vector3f>& vbar) const {
  return fd::symmetricGradient(octree.voxels, voxel, vbar);
}

Eigen::Vector3f AdaptiveRangeImageIntegrationTGV::getDivergenceQ(std::uint32_t voxel) const {
  return fd::tensorDivergence(octree.voxels, voxel,
                              [this](std::uint32_t j, int entry) { return float(octree.voxels[j].q[entry]); });
}

float AdaptiveRangeImageIntegrationTGV::computeObjectiveValue(const std::array<float, 10>& centres,
                                                              const std::array<float, 10>& weights) const {
  return objectiveSum(octree, [&](unsigned i) {
    const auto& voxel = octree.voxels[i];
    return double(lambda) * histogramDataTerm(voxel.bins, voxel.value, centres, weights) +
           double(getGradientU(i).norm());
  });
}

float AdaptiveRangeImageIntegrationTGV::computePrimalResidualFromBar(const std::vector<float>& ubar,
                                                                     const std::vector<Eigen::Vector3f>& vbar) const {
  struct Sums {
    float a = 0.f, b = 0.f;
  };
  tbb::enumerable_thread_specific<Sums> sums;
  const std::size_t n = octree.voxels.size();
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1), [&](const tbb::blocked_range<std::size_t>& r) {
    Sums& s = sums.local();
    for (std::size_t j = r.begin(); j != r.end(); ++j) {
      const auto& voxel = octree.voxels[j];
      const float du = (voxel.value - ubar[j]) * (1.f / theta);
      s.a += du * du;
      for (int c = 0; c < 3; ++c) {
        const float dv = float(voxel.r[c]) - vbar[j][c];
        s.b += dv * dv;
      }
    }
  });
  float A = 0.f, B = 0.f;
  for (const Sums& s : sums) {
    A += s.a;
    B += s.b;
  }
  return (std::sqrt(A) + std::sqrt(B)) / float(n);
}

float AdaptiveRangeImageIntegrationTGV::computeDualResidual(const std::vector<Eigen::Vector3f>& p0,
                                                            const std::vector<Eigen::Matrix<float, 6, 1>>& q0) const {
  double A = 0, B = 0;
  for (std::size_t j = 0; j < octree.voxels.size(); ++j) {
    const auto& voxel = octree.voxels[j];
    for (int c = 0; c < 3; ++c) A += std::pow(double(float(voxel.p[c]) - p0[j][c]), 2);
    for (int c = 0; c < 6; ++c) B += std::pow(double(float(voxel.q[c]) - q0[j][c]), 2);
  }
  return float((std::sqrt(A) + std::sqrt(B)) / double(octree.voxels.size()));
}

OptimizationResult AdaptiveRangeImageIntegrationTGV::optimize(std::function<void()> callback,
                                                              std::uint64_t objective_samples) {
  const std::array<float, 3> steps = getStepSizes();
  const float t = steps[0], s = steps[1];
  std::cout << "Using step sizes: tau=" << double(t) << ", sigma=" << double(s) << ", theta=" << double(theta)
            << ", L=" << double(steps[2]) << "\n"
            << std::flush;
  const std::size_t n = octree.voxels.size();
  std::vector<float> ubar(n);
  std::vector<Eigen::Vector3f> vbar(n);
  for (std::size_t j = 0; j < n; ++j) {
    const auto& voxel = octree.voxels[j];
    ubar[j] = voxel.value;
    vbar[j] = Eigen::Vector3f(float(voxel.r[0]), float(voxel.r[1]), float(voxel.r[2]));
  }
  const std::uint64_t iterations = options.iterations;
  const std::uint64_t stride = objectiveStride(iterations, objective_samples);
  const std::array<float, 10> centres = optimisationCentres();
  const std::array<float, 10> weights = binWeights(options.empty_space_weight);
  OptimizationResult history;
  for (std::uint64_t it = 0; it < iterations; ++it) {
    callback();
    octree.ForEachVoxelDo([&](unsigned j) {
      auto& voxel = octree.voxels[j];
      const Eigen::Vector3f g = getGradientU(j, &ubar);
      for (int c = 0; c < 3; ++c)
        voxel.p[c] = Imath::half(std::clamp(float(voxel.p[c]) + s * (g[c] - vbar[j][c]), -alpha1, alpha1));
      const std::array<float, 6> E = getSymmetricGradientV(j, vbar);
      for (int m = 0; m < 6; ++m)
        voxel.q[m] = Imath::half(std::clamp(float(voxel.q[m]) + s * E[std::size_t(m)], -alpha0, alpha0));
    });
    octree.ForEachVoxelDo([&](unsigned j) {
      auto& voxel = octree.voxels[j];
      const float uOld = voxel.value;
      const int k = binInterval(ubar[j]);
      float below = 0.f, above = 0.f;
      for (int i = 0; i <= k; ++i) below += weights[std::size_t(i)] * float(voxel.bins[i]);
      for (int i = k + 1; i < 10; ++i) above += weights[std::size_t(i)] * float(voxel.bins[i]);
      float u = (uOld + t * (getDivergenceP(j) + lambda * (above - below))) / (1.f + t * lambda);
      u = std::min(centres[std::size_t(k) + 1] + epsilon, std::max(centres[std::size_t(k)] - epsilon, u));
      voxel.value = u;
      ubar[j] = (1.f + theta) * u - theta * uOld;
      const Eigen::Vector3f D = getDivergenceQ(j);
      for (int c = 0; c < 3; ++c) {
        const float vOld = float(voxel.r[c]);
        const float vNew = vOld + t * (float(voxel.p[c]) + D[c]);
        voxel.r[c] = Imath::half(vNew);
        vbar[j][c] = (1.f + theta) * vNew - theta * vOld;
      }
    });
    if (it > 0) {
      const float r = computePrimalResidualFromBar(ubar, vbar);
      std::cout << it << " primal_residual: " << double(r) << "\n" << std::flush;
      if (r < tolerance) {
        std::cout << "Converged at iteration " << it << " with residual " << double(r) << "\n" << std::flush;
        break;
      }
    }
    if (it == 0 || it % stride == 0 || it == iterations - 1)
      history.entries.push_back({it, computeObjectiveValue(centres, weights)});
  }
  return history;
}
