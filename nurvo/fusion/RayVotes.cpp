#include "nurvo/fusion/RayVotes.h"

#include "nurvo/fusion/VoxelData.h"
#include "nurvo/fusion/VoxelDataTGV.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

constexpr float kMinRayLength = 1.1920929e-7f;

RayVoxel voxelGeometry(const MortonCode& key, std::uint32_t index, float scale, float side,
                       const Eigen::Vector3f& origin) {
  RayVoxel v;
  v.index = index;
  v.level = key.level;
  const auto c = key.coordinates();
  const float cells = static_cast<float>(std::uint64_t(1) << key.level);
  for (int a = 0; a < 3; ++a) v.center[a] = origin[a] + (static_cast<float>(c[a]) + 0.5f) * side / cells;
  v.halfSide = 0.5f * side / cells;
  v.scale = scale != 0.f ? scale : v.halfSide;
  return v;
}

template <typename V>
void castRay(const Ray& ray, ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<V>>& octree,
             const AdaptiveOctreeRaytracer<AdaptiveVoxelData<V>>& raytracer, float side,
             const Eigen::Vector3f& origin, const RayBox& box, const RayVoteFactors& factors,
             std::vector<std::uint32_t>& ids, std::vector<RayVoxel>& candidates, ThreadRayVoteBuffer& buffer,
             std::mutex& mutex) {
  const Eigen::Vector3f diff = ray.point - ray.origin;
  const float length = diff.norm();
  if (length < kMinRayLength) return;
  const Eigen::Vector3f direction = diff / length;
  const std::optional<float> exitDistance = rayBoxExitDistance(ray.origin, direction, box);
  const Eigen::Vector3f exit = exitDistance ? Eigen::Vector3f(ray.origin + *exitDistance * direction) : ray.point;
  const Eigen::Vector3f far = (exit - ray.origin).dot(direction) > length ? exit : ray.point;
  ids.clear();
  raytracer.collectLeavesOnSegment(ray.origin, far, ids);
  if (ids.empty()) return;
  candidates.clear();
  for (std::uint32_t id : ids) {
    const AdaptiveVoxelData<V>& voxel = octree.voxels[id];
    candidates.push_back(voxelGeometry(voxel.key, id, voxel.scale, side, origin));
  }
  const RayVoxel& hit = candidates[selectHitVoxel(candidates, ray.point)];
  const float bandScale =
      nearHitMinimumScale(candidates, ray, direction, length, hitBaseScale(hit, ray), factors);
  for (const RayVoxel& candidate : candidates) {
    const std::optional<RayVote> vote = computeRayVote(candidate, ray, factors, bandScale);
    if (!vote) continue;
    if (vote->bin == RayVote::occludedBin)
      buffer.occluded.push_back(vote->voxel);
    else
      buffer.votes.push_back(*vote);
    if (buffer.votes.size() >= ThreadRayVoteBuffer::flushAt || buffer.occluded.size() >= ThreadRayVoteBuffer::flushAt)
      buffer.flush(mutex, octree);
  }
}

}  // namespace

std::optional<float> rayBoxExitDistance(const Eigen::Vector3f& origin, const Eigen::Vector3f& direction,
                                        const RayBox& box) {
  double nearT = 0.0, farT = std::numeric_limits<double>::infinity();
  for (int a = 0; a < 3; ++a) {
    const double o = origin[a], d = direction[a], lo = box.min[a], hi = box.max[a];
    if (std::abs(d) < 1e-12) {
      if (o < lo || o > hi) return std::nullopt;
      continue;
    }
    const double t1 = (lo - o) / d, t2 = (hi - o) / d;
    nearT = std::max(nearT, std::min(t1, t2));
    farT = std::min(farT, std::max(t1, t2));
    if (nearT > farT) return std::nullopt;
  }
  return static_cast<float>(farT);
}

std::uint8_t rayVoteBin(double u) {
  if (u < -1.0) return 0;
  if (u > 1.0) return 9;
  return static_cast<std::uint8_t>(std::min(8.0, std::floor(4.0 * (u + 1.0)) + 1.0));
}

std::size_t selectHitVoxel(const std::vector<RayVoxel>& candidates, const Eigen::Vector3f& point) {
  std::size_t best = 0;
  float bestMargin = -std::numeric_limits<float>::infinity();
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const RayVoxel& v = candidates[k];
    const float margin = v.halfSide - (point - v.center).cwiseAbs().maxCoeff();
    const RayVoxel& b = candidates[best];
    if (k == 0 || margin > bestMargin ||
        (margin == bestMargin && (v.level > b.level || (v.level == b.level && v.index < b.index)))) {
      best = k;
      bestMargin = margin;
    }
  }
  return best;
}

float hitBaseScale(const RayVoxel& hit, const Ray& ray) {
  const float margin = hit.halfSide - (ray.point - hit.center).cwiseAbs().maxCoeff();
  return margin >= 0.f ? hit.scale : std::min(ray.size, hit.scale);
}

float nearHitMinimumScale(const std::vector<RayVoxel>& candidates, const Ray& ray, const Eigen::Vector3f& direction,
                          float length, float baseScale, const RayVoteFactors& factors) {
  const float window = factors.truncationFactor * baseScale;
  float band = baseScale;
  for (const RayVoxel& v : candidates) {
    const float p = (v.center - ray.origin).dot(direction);
    const float h = p > 0.f ? length - p : length;
    if (-factors.occlusionFactor * window <= h && h <= window) band = std::min(band, v.scale);
  }
  return band;
}

std::optional<RayVote> computeRayVote(const RayVoxel& voxel, const Ray& ray, const RayVoteFactors& factors,
                                      float bandScale) {
  const Eigen::Vector3f diff = ray.point - ray.origin;
  const float length = diff.norm();
  if (length < kMinRayLength || !(ray.size > 0.f) || !(bandScale > 0.f)) return std::nullopt;
  const Eigen::Vector3f direction = diff / length;
  float p = (voxel.center - ray.origin).dot(direction);
  float h = length - p;
  if (!(p > 0.f)) {
    p = 0.f;
    h = length;
  }
  const float b = factors.truncationFactor * (voxel.scale > 0.f ? std::min(voxel.scale, bandScale) : bandScale);
  if (h < -factors.occlusionFactor * b) return RayVote{voxel.index, 0.f, RayVote::occludedBin};
  float weight = 1.f;
  if (factors.applyFootprintWeight) {
    const float footprint = ray.size * p / length;
    weight = footprint <= 0.f ? 10000.f : std::min((voxel.scale / footprint) * (voxel.scale / footprint), 10000.f);
  }
  return RayVote{voxel.index, weight, rayVoteBin(double(h) / double(b))};
}

template <typename V>
void ThreadRayVoteBuffer::flush(std::mutex& mutex, ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<V>>& octree) {
  if (votes.empty() && occluded.empty()) return;
  std::lock_guard<std::mutex> lock(mutex);
  for (const RayVote& vote : votes) {
    RayVoteBlock& block = octree.voxels[vote.voxel].nodeData();
    block.values[vote.bin] += double(vote.weight);
    block.values[10] = block.values[10] > 0 ? block.values[10] + 1 : 1;
  }
  for (std::uint32_t index : occluded) {
    RayVoteBlock& block = octree.voxels[index].nodeData();
    if (block.values[10] == 0) block.values[10] = -1;
  }
  votes.clear();
  occluded.clear();
}

template <typename V>
void initializeRayVoteBuffer(ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<V>>& octree) {
  octree.ForEachVoxelDo([&octree](unsigned i) {
    RayVoteBlock& block = octree.voxels[i].nodeData();
    std::fill(std::begin(block.values), std::end(block.values), 0.0);
  });
}

template <typename V>
void uploadNodeDoubles(const ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<V>>& octree, unsigned char* rows,
                       std::size_t pitch) {
  const std::size_t n = octree.setASize;
  if (n * sizeof(float) > pitch) throw std::runtime_error("uploadNodeDoubles: the rows are narrower than the votes");
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1024), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      // nodeData() is a view of the slots; the record itself is not changed.
      const RayVoteBlock& votes = const_cast<AdaptiveVoxelData<V>&>(octree.voxels[i]).nodeData();
      for (std::size_t k = 0; k < 11; ++k) {
        const float value = static_cast<float>(votes.values[k]);
        std::memcpy(rows + k * pitch + i * sizeof(float), &value, sizeof(float));
      }
    }
  });
}

template <typename V>
void accumulateRayVotesIntoOctree(ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<V>>& octree,
                                  const RayInputSource& rays,
                                  const AdaptiveOctreeRaytracer<AdaptiveVoxelData<V>>& raytracer, float side,
                                  const Eigen::Vector3f& origin, const RayVoteFactors& factors) {
  const std::uint64_t rayCount = rays.rayCount();
  const std::size_t voxelCount = std::size_t(std::min<std::uint64_t>(octree.setASize, octree.voxels.size()));
  if (rayCount == 0 || voxelCount == 0) return;
  const MortonCode cube = voxelCount == 1
                              ? octree.voxels[0].key
                              : MortonCode::commonAncestor(octree.voxels[0].key, octree.voxels[voxelCount - 1].key);
  const RayVoxel cell = voxelGeometry(cube, 0, 0.f, side, origin);
  const RayBox box{cell.center - Eigen::Vector3f::Constant(cell.halfSide),
                   cell.center + Eigen::Vector3f::Constant(cell.halfSide)};

  tbb::enumerable_thread_specific<ThreadRayVoteBuffer> buffers;
  std::mutex mutex;
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, std::size_t(rayCount), 100),
      [&](const tbb::blocked_range<std::size_t>& range) {
        std::vector<std::uint32_t> ids;
        ids.reserve(256);
        std::vector<RayVoxel> candidates;
        candidates.reserve(256);
        ThreadRayVoteBuffer& buffer = buffers.local();
        for (std::size_t i = range.begin(); i != range.end(); ++i)
          castRay(rays.ray(i), octree, raytracer, side, origin, box, factors, ids, candidates, buffer, mutex);
      },
      tbb::auto_partitioner());
  for (ThreadRayVoteBuffer& buffer : buffers) buffer.flush(mutex, octree);
}

template <typename V>
void scaleRayVotesInOctree(ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<V>>& octree, double factor) {
  octree.ForEachVoxelDo([&octree, factor](unsigned i) {
    RayVoteBlock& block = octree.voxels[i].nodeData();
    if (block.values[10] > 0)
      for (double& value : block.values) value *= factor;
  });
}

#define KORVENDA_RAY_VOTES(V)                                                                                     \
  template void ThreadRayVoteBuffer::flush<V>(std::mutex&, ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<V>>&); \
  template void initializeRayVoteBuffer<V>(ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<V>>&);               \
  template void uploadNodeDoubles<V>(const ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<V>>&, unsigned char*,  \
                                     std::size_t);                                                                 \
  template void accumulateRayVotesIntoOctree<V>(ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<V>>&,           \
                                                const RayInputSource&,                                             \
                                                const AdaptiveOctreeRaytracer<AdaptiveVoxelData<V>>&, float,       \
                                                const Eigen::Vector3f&, const RayVoteFactors&);                    \
  template void scaleRayVotesInOctree<V>(ConnectivityEnhancedLinearOctree<AdaptiveVoxelData<V>>&, double);
KORVENDA_RAY_VOTES(VoxelData)
KORVENDA_RAY_VOTES(VoxelDataTGV)
#undef KORVENDA_RAY_VOTES
