#pragma once

#include "nurvo/View.h"
#include "nurvo/fusion/AdaptiveVoxelData.h"
#include "nurvo/fusion/ConnectivityEnhancedLinearOctree.h"
#include "nurvo/fusion/DepthSampler.h"
#include "nurvo/fusion/VoxelData.h"
#include "nurvo/fusion/VoxelDataTGV.h"
#include "nurvo/integration/OptimizationResult.h"

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <functional>

// Range-image integration over the voxels of an adaptive octree part. Each depth map votes per
// voxel for the truncated signed distance s = d / t (positive in front of the surface) into ten
// bins: 0 for s < -1 (occluded, down to the occlusion limit), 1..8 for [-1, 1] in steps of 0.25,
// 9 for s > 1 (empty space). The votes sit in the voxel's neighbour storage (VoxelCell::nodeData)
// until applyWeightsToBins turns them into 8-bit bin values and clears that storage; only then
// may the connectivity be computed, followed by initialize() and optimize().
// The implementations write set A (ForEachVoxelDo); set B supplies boundary values.
class AdaptiveRangeImageIntegration {
 public:
  struct Options {
    std::uint64_t iterations = 500;
    float near_surface_width_factor = 6.0f;
    float occlusion_width_factor = 3.0f;
    float empty_space_weight = 0.5f;
    bool apply_footprint_weight = true;
    bool apply_kernel_coverage_weight = true;
    std::int32_t gradient_direction = 0;  // 0 forward, 1 backward, 2 central
    bool add_full_space_vote_to_unvoted = true;
    std::uint64_t min_votes_per_voxel = 0;
    bool use_weighted_mean = false;
    float mean_data_weight = 1.0f;
    bool use_rebalancing_with_reliability = true;
    double ray_vote_multiplier = 1.0;
    bool ignore_view_votes_where_rays = false;
  };

  virtual void applyWeightsToBins() = 0;
  virtual void initialize() = 0;
  virtual OptimizationResult optimize(std::function<void()> callback, std::uint64_t objective_samples) = 0;
  virtual void integrate(const SrcView& view, const DepthSampler& sampler) = 0;

  // Casts the votes of one depth map into every set-A voxel of the octree.
  template <typename T>
  static void integrate(ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<T>>& octree, const SrcView& view,
                        const DepthSampler& sampler, const Options& options, float root_size,
                        const Eigen::Vector3f& origin);

  // Turns every set-A voxel's votes into bins (or the weighted mean and its weight) and fills its
  // neighbour storage with 0xFF bytes.
  template <typename T>
  static void applyWeightsToBins(ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<T>>& octree,
                                 const Options& options);

  Options options;

 protected:
  AdaptiveRangeImageIntegration() = default;
  ~AdaptiveRangeImageIntegration() = default;
};

// The bin of a scaled signed distance s.
int voteBin(float s);
// A voxel's support radius: its stored scale, or half its cell edge when that is 0.
float voxelRadius(float scale, std::uint8_t level, float root_size);
// The centre of a voxel's cell.
Eigen::Vector3f voxelCentre(const MortonCode& key, float root_size, const Eigen::Vector3f& origin);

// Bin centres and weights of the models.
std::array<float, 10> initialisationCentres();
std::array<float, 10> optimisationCentres();
std::array<float, 10> binWeights(float empty_space_weight);
// The interval of the optimisation centres holding u: c_k <= u < c_(k+1), 0 below c_1.
int binInterval(float u);
// Initial u of a voxel: the weighted mean of the initialisation centres, 0 without bins.
float initialValue(const std::uint8_t (&bins)[10], const std::array<float, 10>& weights);
// The histogram data term of a voxel (c_0 = -1 and c_9 = +1 whatever the array holds).
double histogramDataTerm(const std::uint8_t (&bins)[10], float u, const std::array<float, 10>& centres,
                         const std::array<float, 10>& weights);
// The weighted-mean data term a |u - m| (0 when the stored mean is NaN).
double meanDataTerm(const std::uint8_t (&bins)[10], float u);
// The stored mean m and its weight a of weighted-mean mode.
void storedMean(const std::uint8_t (&bins)[10], float& mean, float& weight);
