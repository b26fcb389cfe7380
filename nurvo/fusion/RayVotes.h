#pragma once

#include "nurvo/RayInputSource.h"
#include "nurvo/fusion/AdaptiveMeshFusionOptions.h"
#include "nurvo/fusion/AdaptiveOctreeRaytracer.h"
#include "nurvo/fusion/AdaptiveVoxelData.h"
#include "nurvo/fusion/ConnectivityEnhancedLinearOctree.h"

#include <Eigen/Core>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

// Laser-ray votes in the voxels of an octree part. Each voxel's vote block (NodeData: ten bin
// weights, then the count) sits in its neighbour slots until the connectivity is built. A count
// of -1 marks a voxel that lay far behind some ray's measured point but got no vote.

// The ten weights (values[0..9]) and the count (values[10]) of a voxel.
using RayVoteBlock = NodeData;

// The integration factors the ray votes read: the band in front of the measured point is
// truncationFactor x scale wide, the occlusion window occlusionFactor bands behind it.
struct RayVoteFactors {
  float truncationFactor = 6.0f;      // near_surface_width_factor
  float occlusionFactor = 3.0f;       // occlusion_width_factor
  bool applyFootprintWeight = true;   // weight votes by (voxel scale / ray footprint)^2

  static RayVoteFactors from(const AdaptiveMeshFusionOptions& options) {
    return {options.near_surface_width_factor, options.occlusion_width_factor, options.apply_footprint_weight != 0};
  }
};

// One pending vote; bin occludedBin marks an occlusion instead of a vote.
struct RayVote {
  static constexpr std::uint8_t occludedBin = 255;

  std::uint32_t voxel = 0;
  float weight = 0.f;
  std::uint8_t bin = 0;
};

// The pending votes and occlusion marks of one worker thread.
struct ThreadRayVoteBuffer {
  static constexpr std::size_t flushAt = 1000;

  ThreadRayVoteBuffer() {
    votes.reserve(flushAt);
    occluded.reserve(flushAt);
  }
  // Applies and empties both lists under the mutex; returns at once when both are empty.
  template <typename V>
  void flush(std::mutex& mutex, ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<V>>& octree);

  std::vector<RayVote> votes;
  std::vector<std::uint32_t> occluded;
};

// The box an axis-aligned cube spans.
struct RayBox {
  Eigen::Vector3f min = Eigen::Vector3f::Zero();
  Eigen::Vector3f max = Eigen::Vector3f::Zero();
};

// Distance along the unit direction at which the ray from origin leaves the box, or none when it
// misses. Components below 1e-12 test the origin against that axis's slab.
std::optional<float> rayBoxExitDistance(const Eigen::Vector3f& origin, const Eigen::Vector3f& direction,
                                        const RayBox& box);

// Bin of u = h / b: 0 below -1, 9 above 1, otherwise min(8, floor(4 (u + 1)) + 1).
std::uint8_t rayVoteBin(double u);

// Geometry of one candidate voxel of a ray.
struct RayVoxel {
  std::uint32_t index = 0;
  std::uint8_t level = 0;
  Eigen::Vector3f center = Eigen::Vector3f::Zero();
  float halfSide = 0.f;
  float scale = 0.f;  // the voxel's scale, or its half side when that is 0
};

// Position in `candidates` of the voxel the measured point falls in (largest margin of the point
// inside the cell; ties: finer, then lower index).
std::size_t selectHitVoxel(const std::vector<RayVoxel>& candidates, const Eigen::Vector3f& point);
// The base scale B of a ray from its hit voxel: the voxel's scale when the point lies inside it,
// else the smaller of the point size and that scale.
float hitBaseScale(const RayVoxel& hit, const Ray& ray);
// The band scale: B lowered to the scale of every candidate whose centre projects within
// [-occlusionFactor W, W] of the measured point, W = truncationFactor B.
float nearHitMinimumScale(const std::vector<RayVoxel>& candidates, const Ray& ray, const Eigen::Vector3f& direction,
                          float length, float baseScale, const RayVoteFactors& factors);

// The vote of one ray for one voxel: a vote, an occlusion mark (bin RayVote::occludedBin) or
// nothing.
std::optional<RayVote> computeRayVote(const RayVoxel& voxel, const Ray& ray, const RayVoteFactors& factors,
                                      float bandScale);

// Sets every set-A voxel's ten weights and count to 0.
template <typename V>
void initializeRayVoteBuffer(ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<V>>& octree);

// The votes of every set-A voxel as floats (rounded to nearest) in 11 rows of pitch bytes from
// rows: row k holds accumulator k, column i belongs to voxel i; the rest of the rows is left as
// it is. std::runtime_error "uploadNodeDoubles: the rows are narrower than the votes" when
// setASize floats do not fit in a row.
template <typename V>
void uploadNodeDoubles(const ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<V>>& octree, unsigned char* rows,
                       std::size_t pitch);

// Adds the votes of every ray of `rays` to the set-A voxels its segment passes (from the sensor
// to where it leaves the octree's bounding cube). side and origin are the root cube the
// raytracer was built with. Counts and marks do not depend on the thread count; the weight sums
// may differ in their last bits.
template <typename V>
void accumulateRayVotesIntoOctree(ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<V>>& octree,
                                  const RayInputSource& rays,
                                  const AdaptiveOctreeRaytracer<AdaptiveVoxelData<V>>& raytracer, float side,
                                  const Eigen::Vector3f& origin, const RayVoteFactors& factors);

// Multiplies the weights and the count of every voxel with a positive count by factor.
template <typename V>
void scaleRayVotesInOctree(ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<V>>& octree, double factor);
