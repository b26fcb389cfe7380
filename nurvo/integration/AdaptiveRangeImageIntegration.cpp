#include "nurvo/integration/AdaptiveRangeImageIntegration.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float kCentres[10] = {-1.f, -0.875f, -0.625f, -0.375f, -0.125f, 0.125f, 0.375f, 0.625f, 0.875f, 1.f};

// The vote of one view for one voxel, if the view casts one.
template <typename T>
void voteFor(AdaptiveVoxelData<T>& voxel, const SrcView& view, const DepthSampler& sampler,
             const AdaptiveRangeImageIntegration::Options& options, float root_size, const Eigen::Vector3f& origin) {
  NodeData& votes = voxel.nodeData();
  const float r = voxelRadius(voxel.scale, voxel.key.level, root_size);
  const Eigen::Vector3f X = voxelCentre(voxel.key, root_size, origin);
  const std::optional<std::pair<float, float>> sample = sampler.sampleRangeAt(X, r);
  if (!sample) return;
  const float range = sample->first, coverage = sample->second;
  // A stored NaN is a depth to the samplers; it must not reach the bins.
  if (!std::isfinite(range) || !std::isfinite(coverage)) return;
  float z = 0.f;
  const Eigen::Vector2f pixel = view.project(X, &z);
  const float f = view.K(0, 0);
  float w = 1.f;
  if (options.apply_footprint_weight) {
    const float footprint = (view.Kinv * Eigen::Vector3f(pixel.x(), pixel.y(), 1.f)).norm() * z / f * 0.5f;
    w = (r / footprint) * (r / footprint);
  }
  if (options.apply_kernel_coverage_weight) w *= coverage;
  const float t = options.near_surface_width_factor * std::min(r, range / f * 0.5f);
  const float d = range - (X - view.C).norm();
  double& count = votes.values[10];
  if (-(options.occlusion_width_factor * t) > d) {
    if (count == 0.0) count = -1.0;
    return;
  }
  votes.values[voteBin(d / t)] += double(w);
  count = count < 0.0 ? 1.0 : count + 1.0;
}

void histogramBins(const NodeData& votes, std::uint8_t (&bins)[10],
                   const AdaptiveRangeImageIntegration::Options& options) {
  double W[10];
  std::copy(votes.values, votes.values + 10, W);
  const double n = votes.values[10];
  double total = 0;
  for (double v : W) total += v;
  if (options.use_rebalancing_with_reliability && total != 0.0) {
    const double factor = n / total;
    total = 0;
    for (double& v : W) {
      v *= factor;
      total += v;
    }
  }
  double m = 0;
  for (double v : W) m = std::max(m, v);
  if (m > 255.0)
    for (double& v : W) v *= 255.0 / m;
  for (int i = 0; i < 10; ++i) {
    const double h = std::round(W[i]);
    bins[i] = h < 0 ? 0 : h > 255 ? 255 : std::uint8_t(h);
  }
  if (options.add_full_space_vote_to_unvoted && n == -1.0)
    bins[0] = 1;
  else if (double(options.min_votes_per_voxel) > total)
    std::fill(bins, bins + 10, std::uint8_t(0));
}

void meanBins(const NodeData& votes, std::uint8_t (&bins)[10], const AdaptiveRangeImageIntegration::Options& options) {
  const double* W = votes.values;
  const double n = votes.values[10];
  double S = 0, weighted = 0;
  for (int i = 0; i < 9; ++i) {
    S += W[i];
    weighted += double(kCentres[i]) * W[i];
  }
  S += double(options.empty_space_weight) * W[9];
  weighted += double(options.empty_space_weight) * W[9];
  float mean;
  if (S == 0.0)
    mean = options.add_full_space_vote_to_unvoted ? -1.f : std::numeric_limits<float>::quiet_NaN();
  else if (double(options.min_votes_per_voxel) > S)
    mean = std::numeric_limits<float>::quiet_NaN();
  else
    mean = float(std::clamp(weighted / S, -1.0, 1.0));
  const float weight = n > 0 ? float(n) : 1.f;
  std::memcpy(bins, &mean, 4);
  std::memcpy(bins + 4, &weight, 4);
}

}  // namespace

template <typename T>
void AdaptiveRangeImageIntegration::integrate(ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<T>>& octree,
                                              const SrcView& view, const DepthSampler& sampler,
                                              const Options& options, float root_size, const Eigen::Vector3f& origin) {
  octree.ForEachVoxelDo(
      [&](unsigned i) { voteFor(octree.voxels[i], view, sampler, options, root_size, origin); });
}

template <typename T>
void AdaptiveRangeImageIntegration::applyWeightsToBins(ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<T>>& octree,
                                                       const Options& options) {
  octree.ForEachVoxelDo([&](unsigned i) {
    AdaptiveVoxelData<T>& voxel = octree.voxels[i];
    const NodeData votes = voxel.nodeData();
    if (options.use_weighted_mean)
      meanBins(votes, voxel.bins, options);
    else
      histogramBins(votes, voxel.bins, options);
    std::memset(voxel.neighbors, 0xFF, sizeof(voxel.neighbors));
  });
}

template void AdaptiveRangeImageIntegration::integrate<VoxelData>(
    ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<VoxelData>>&, const SrcView&, const DepthSampler&,
    const Options&, float, const Eigen::Vector3f&);
template void AdaptiveRangeImageIntegration::integrate<VoxelDataTGV>(
    ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<VoxelDataTGV>>&, const SrcView&, const DepthSampler&,
    const Options&, float, const Eigen::Vector3f&);
template void AdaptiveRangeImageIntegration::applyWeightsToBins<VoxelData>(
    ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<VoxelData>>&, const Options&);
template void AdaptiveRangeImageIntegration::applyWeightsToBins<VoxelDataTGV>(
    ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<VoxelDataTGV>>&, const Options&);

int voteBin(float s) {
  if (s < -1.f) return 0;
  if (s > 1.f) return 9;
  const int j = int(std::floor((s + 1.f) * 0.5f * 8.f));
  return j < 0 ? 1 : j > 7 ? 8 : j + 1;
}

float voxelRadius(float scale, std::uint8_t level, float root_size) {
  return scale != 0.f ? scale : 0.5f * std::ldexp(root_size, -int(level));
}

Eigen::Vector3f voxelCentre(const MortonCode& key, float root_size, const Eigen::Vector3f& origin) {
  const std::array<std::uint32_t, 3> c = key.coordinates();
  const float edge = std::ldexp(root_size, -int(key.level));
  const Eigen::Vector3f cell{float(c[0]), float(c[1]), float(c[2])};
  return origin + (cell + Eigen::Vector3f::Constant(0.5f)) * edge;
}

std::array<float, 10> initialisationCentres() {
  std::array<float, 10> c;
  std::copy(kCentres, kCentres + 10, c.begin());
  return c;
}

std::array<float, 10> optimisationCentres() {
  std::array<float, 10> c = initialisationCentres();
  c[0] = -std::numeric_limits<float>::infinity();
  c[9] = std::numeric_limits<float>::infinity();
  return c;
}

std::array<float, 10> binWeights(float empty_space_weight) {
  std::array<float, 10> w;
  w.fill(1.f);
  w[9] = empty_space_weight;
  return w;
}

int binInterval(float u) {
  int k = 0;
  for (int i = 1; i <= 8; ++i)
    if (kCentres[i] <= u) k = i;
  return k;
}

float initialValue(const std::uint8_t (&bins)[10], const std::array<float, 10>& weights) {
  float S = 0, sum = 0;
  for (int i = 0; i < 10; ++i) {
    S += float(bins[i]) * weights[i];
    sum += float(bins[i]) * weights[i] * kCentres[i];
  }
  return S > 0 ? std::clamp(sum / S, -1.f, 1.f) : 0.f;
}

double histogramDataTerm(const std::uint8_t (&bins)[10], float u, const std::array<float, 10>& centres,
                         const std::array<float, 10>& weights) {
  long double D = 0;
  for (int i = 0; i < 10; ++i) {
    const float c = i == 0 ? -1.f : i == 9 ? 1.f : centres[std::size_t(i)];
    D += (long double)bins[i] * weights[std::size_t(i)] * std::fabs(u - c);
  }
  return double(D);
}

void storedMean(const std::uint8_t (&bins)[10], float& mean, float& weight) {
  std::memcpy(&mean, bins, 4);
  std::memcpy(&weight, bins + 4, 4);
}

double meanDataTerm(const std::uint8_t (&bins)[10], float u) {
  float m, a;
  storedMean(bins, m, a);
  return std::isnan(m) ? 0.0 : double(a) * std::fabs(double(u) - double(m));
}
