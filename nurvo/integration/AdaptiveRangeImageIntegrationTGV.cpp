#include "nurvo/integration/AdaptiveRangeImageIntegrationTGV.h"

#include "nurvo/integration/AdaptiveRangeImageIntegrationTV.h"
#include "nurvo/integration/FiniteDifferences.h"
#include "nurvo/integration/ObjectiveSum.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

namespace fd = finite_differences;

namespace {

using Octree = AdaptiveRangeImageIntegrationTGV::Octree;

// u, p, q and r of every voxel (set A and set B) in contiguous arrays, p, q and r as floats
// holding half-precision values, so that the stencils of an iteration read small arrays instead
// of whole voxel records. store() writes the set-A values back into the records.
struct PackedFields {
  explicit PackedFields(Octree& octree)
      : octree(octree), u(octree.voxels.size()), p(3 * u.size()), q(6 * u.size()), r(3 * u.size()) {
    octree.ForEachABVoxelDo([this](unsigned j) {
      const auto& voxel = this->octree.voxels[j];
      u[j] = voxel.value;
      for (int c = 0; c < 3; ++c) p[3 * std::size_t(j) + std::size_t(c)] = float(voxel.p[c]);
      for (int c = 0; c < 6; ++c) q[6 * std::size_t(j) + std::size_t(c)] = float(voxel.q[c]);
      for (int c = 0; c < 3; ++c) r[3 * std::size_t(j) + std::size_t(c)] = float(voxel.r[c]);
    });
  }
  void storeValues() {
    octree.ForEachVoxelDo([this](unsigned j) { octree.voxels[j].value = u[j]; });
  }
  void store() {
    octree.ForEachVoxelDo([this](unsigned j) {
      auto& voxel = octree.voxels[j];
      voxel.value = u[j];
      for (int c = 0; c < 3; ++c) voxel.p[c] = Imath::half(p[3 * std::size_t(j) + std::size_t(c)]);
      for (int c = 0; c < 6; ++c) voxel.q[c] = Imath::half(q[6 * std::size_t(j) + std::size_t(c)]);
      for (int c = 0; c < 3; ++c) voxel.r[c] = Imath::half(r[3 * std::size_t(j) + std::size_t(c)]);
    });
  }
  Octree& octree;
  std::vector<float> u, p, q, r;
};

// (sqrt(sum ((u - ubar) / theta)^2) + sqrt(sum |r - vbar|^2)) / N. The sums run over fixed blocks
// added in order, so the residual, and with it an early stop, is the same for any thread count.
float primalResidual(const std::vector<float>& u, const std::vector<float>& r, const std::vector<float>& ubar,
                     const std::vector<Eigen::Vector3f>& vbar, float theta) {
  constexpr std::size_t block = 4096;
  const std::size_t n = u.size();
  const std::size_t blocks = (n + block - 1) / block;
  std::vector<std::array<float, 2>> sums(blocks);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks), [&](const tbb::blocked_range<std::size_t>& range) {
    for (std::size_t b = range.begin(); b != range.end(); ++b) {
      float a = 0.f, c = 0.f;
      for (std::size_t j = b * block; j < std::min(n, (b + 1) * block); ++j) {
        const float du = (u[j] - ubar[j]) * (1.f / theta);
        a += du * du;
        for (int k = 0; k < 3; ++k) {
          const float dv = r[3 * j + std::size_t(k)] - vbar[j][k];
          c += dv * dv;
        }
      }
      sums[b] = {a, c};
    }
  });
  float A = 0.f, B = 0.f;
  for (const auto& sum : sums) {
    A += sum[0];
    B += sum[1];
  }
  return (std::sqrt(A) + std::sqrt(B)) / float(n);
}

}  // namespace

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
  const PackedFields f(octree);
  return primalResidual(f.u, f.r, ubar, vbar, theta);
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
  PackedFields f(octree);
  const std::size_t n = f.u.size();
  std::vector<float> ubar(f.u);
  std::vector<Eigen::Vector3f> vbar(n);
  octree.ForEachABVoxelDo([&](unsigned j) {
    const float* r = &f.r[3 * std::size_t(j)];
    vbar[j] = Eigen::Vector3f(r[0], r[1], r[2]);
  });
  const fd::FaceTable<AdaptiveVoxelData<VoxelDataTGV>> faces(octree.voxels, octree.setASize);
  const fd::Kind kind = fd::gradientKind(options.gradient_direction);
  const fd::Kind divergenceKind = fd::divergenceKind(options.gradient_direction);
  const auto ubarAt = [&ubar](std::uint32_t j, int) { return ubar[j]; };
  const auto pAt = [&f](std::uint32_t j, int axis) { return f.p[3 * std::size_t(j) + std::size_t(axis)]; };
  const auto qAt = [&f](std::uint32_t j, int entry) { return f.q[6 * std::size_t(j) + std::size_t(entry)]; };
  const std::uint64_t iterations = options.iterations;
  const std::uint64_t stride = objectiveStride(iterations, objective_samples);
  const std::array<float, 10> centres = optimisationCentres();
  const std::array<float, 10> weights = binWeights(options.empty_space_weight);
  OptimizationResult history;
  // The voxels get the packed values back on every way out, a stop included.
  struct WriteBack {
    PackedFields& fields;
    ~WriteBack() { fields.store(); }
  } writeBack{f};
  for (std::uint64_t it = 0; it < iterations; ++it) {
    callback();
    // The packed p, q and r hold what their half-precision records would: each update rounds
    // through half exactly as a store and a load of the record do.
    octree.ForEachVoxelDo([&](unsigned j) {
      const Eigen::Vector3f g = fd::gradient(faces, j, kind, ubarAt);
      float* p = &f.p[3 * std::size_t(j)];
      for (int c = 0; c < 3; ++c)
        p[c] = float(Imath::half(std::clamp(p[c] + s * (g[c] - vbar[j][c]), -alpha1, alpha1)));
      const std::array<float, 6> E = fd::symmetricGradient(faces, j, vbar);
      float* q = &f.q[6 * std::size_t(j)];
      for (int m = 0; m < 6; ++m)
        q[m] = float(Imath::half(std::clamp(q[m] + s * E[std::size_t(m)], -alpha0, alpha0)));
    });
    octree.ForEachVoxelDo([&](unsigned j) {
      const auto& bins = octree.voxels[j].bins;
      const float uOld = f.u[j];
      const int k = binInterval(ubar[j]);
      float below = 0.f, above = 0.f;
      for (int i = 0; i <= k; ++i) below += weights[std::size_t(i)] * float(bins[i]);
      for (int i = k + 1; i < 10; ++i) above += weights[std::size_t(i)] * float(bins[i]);
      const float divergence = fd::divergence(faces, j, divergenceKind, pAt);
      float u = (uOld + t * (divergence + lambda * (above - below))) / (1.f + t * lambda);
      u = std::min(centres[std::size_t(k) + 1] + epsilon, std::max(centres[std::size_t(k)] - epsilon, u));
      f.u[j] = u;
      ubar[j] = (1.f + theta) * u - theta * uOld;
      const Eigen::Vector3f D = fd::tensorDivergence(faces, j, qAt);
      float* r = &f.r[3 * std::size_t(j)];
      for (int c = 0; c < 3; ++c) {
        const float vOld = r[c];
        const float vNew = vOld + t * (pAt(j, c) + D[c]);
        r[c] = float(Imath::half(vNew));
        vbar[j][c] = (1.f + theta) * vNew - theta * vOld;
      }
    });
    if (it > 0) {
      const float res = primalResidual(f.u, f.r, ubar, vbar, theta);
      std::cout << it << " primal_residual: " << double(res) << "\n" << std::flush;
      if (res < tolerance) {
        std::cout << "Converged at iteration " << it << " with residual " << double(res) << "\n" << std::flush;
        break;
      }
    }
    if (it == 0 || it % stride == 0 || it == iterations - 1) {
      f.storeValues();
      history.entries.push_back({it, computeObjectiveValue(centres, weights)});
    }
  }
  return history;
}
