#include "nurvo/fusion/TriangleReliability.h"

#include "nurvo/fusion/MeshIO.h"
#include "nurvo/fusion/MeshRayReliabilityIndex.h"

#include <Eigen/Geometry>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

constexpr float kMinRayLength = 1.1920929e-7f;

Eigen::Vector3f corner(const MeshIO::Mesh& mesh, std::int32_t v) {
  return Eigen::Vector3f(mesh.vertices[std::size_t(v)].data());
}

float bandHalfWidth(const Ray& ray, const RayVoteFactors& factors) {
  return ray.size * factors.truncationFactor * factors.occlusionFactor;
}

}  // namespace

std::optional<float> frontFacingHit(const MeshIO::Mesh& mesh, std::uint32_t k, const Eigen::Vector3f& origin,
                                    const Eigen::Vector3f& direction, float maxLength) {
  const auto& f = mesh.faces[k];
  const Eigen::Vector3f p = corner(mesh, f[0]);
  const Eigen::Vector3f e1 = corner(mesh, f[1]) - p, e2 = corner(mesh, f[2]) - p;
  const Eigen::Vector3f n = e1.cross(e2);
  if (n.squaredNorm() < 1e-16f || !(n.dot(direction) < 0.f)) return std::nullopt;
  const Eigen::Vector3f pvec = direction.cross(e2);
  const float det = e1.dot(pvec);
  if (std::abs(det) < 1e-8f) return std::nullopt;
  const float inv = 1.f / det;
  const Eigen::Vector3f s = origin - p;
  const float b1 = s.dot(pvec) * inv;
  if (b1 < 0.f || b1 > 1.f) return std::nullopt;
  const Eigen::Vector3f q = s.cross(e1);
  const float b2 = direction.dot(q) * inv;
  if (b2 < 0.f || b1 + b2 > 1.f) return std::nullopt;
  const float t = e2.dot(q) * inv;
  if (t < 0.f || t > maxLength) return std::nullopt;
  return t;
}

float reliabilityVoteWeight(float x, float d) {
  if (d <= 0.f) return 0.f;
  if (x < -2.f * d) return 0.f;
  if (x < -d) return (x + 2.f * d) / d;
  if (x < d) return 1.f;
  if (x < 3.f * d) return (2.f * d - x) / d;
  return -1.f;
}

std::optional<float> rayReliabilityVote(const Eigen::Vector3f& p, const Ray& ray, const RayVoteFactors& factors) {
  const Eigen::Vector3f diff = ray.point - ray.origin;
  const float length = diff.norm();
  if (length < kMinRayLength || !(ray.size > 0.f)) return std::nullopt;
  const Eigen::Vector3f u(diff.x() / length, diff.y() / length, diff.z() / length);
  const float t = u.dot(p - ray.origin);
  return reliabilityVoteWeight(length - t, bandHalfWidth(ray, factors));
}

std::optional<ReliabilityRaySegment> reliabilityRaySegment(const Ray& ray, const RayVoteFactors& factors) {
  const Eigen::Vector3f diff = ray.point - ray.origin;
  const float length = diff.norm();
  if (length < kMinRayLength || !(ray.size > 0.f)) return std::nullopt;
  const Eigen::Vector3f u(diff.x() / length, diff.y() / length, diff.z() / length);
  ReliabilityRaySegment segment;
  segment.start = ray.origin;
  segment.pointSize = ray.size;
  const float traced = length + 2.f * (factors.truncationFactor * ray.size * factors.occlusionFactor);
  segment.end = ray.origin + u * traced;
  segment.length = (segment.end - segment.start).norm();
  return segment;
}

template <typename T>
void accumulateTriangleReliabilityFromRays(const MeshRayReliabilityIndex& index, const MeshIO::Mesh& mesh,
                                           const AdaptiveOctreeRaytracer<T>& raytracer, const RayInputSource& rays,
                                           const RayVoteFactors& factors, std::vector<float>& scores) {
  const std::uint64_t rayCount = rays.rayCount();
  const std::size_t faceCount = mesh.faces.size();
  if (index.octree.voxels.empty() || rayCount == 0 || faceCount == 0) return;
  if (scores.size() != faceCount) scores.assign(faceCount, 0.f);
  tbb::enumerable_thread_specific<std::vector<float>> local([faceCount] { return std::vector<float>(faceCount, 0.f); });
  const std::size_t listCount = index.cell_triangles.size();

  tbb::parallel_for(
      tbb::blocked_range<std::uint64_t>(0, rayCount, 1),
      [&](const tbb::blocked_range<std::uint64_t>& range) {
        std::unordered_set<std::uint32_t> visited(16);
        std::vector<float>& threadScores = local.local();
        for (std::uint64_t r = range.begin(); r != range.end(); ++r) {
          const Ray ray = rays.ray(r);
          const std::optional<ReliabilityRaySegment> segment = reliabilityRaySegment(ray, factors);
          if (!segment) continue;
          Eigen::Vector3f direction = ray.point - ray.origin;
          if (direction.squaredNorm() > 0.f) direction.normalize();
          visited.clear();
          raytracer.forEachLeafOnSegment(segment->start, segment->end, [&](std::int32_t payload) {
            if (payload < 0 || std::size_t(payload) >= listCount) return;
            for (std::uint32_t k : index.cell_triangles[std::size_t(payload)]) {
              if (!visited.insert(k).second) continue;
              const std::optional<float> t = frontFacingHit(mesh, k, ray.origin, direction, segment->length);
              if (!t) continue;
              const std::optional<float> vote = rayReliabilityVote(ray.origin + *t * direction, ray, factors);
              if (vote) threadScores[k] += *vote;
            }
          });
        }
      },
      tbb::auto_partitioner());
  for (const std::vector<float>& threadScores : local)
    for (std::size_t k = 0; k < faceCount; ++k) scores[k] += threadScores[k];
}

template void accumulateTriangleReliabilityFromRays<int>(const MeshRayReliabilityIndex&, const MeshIO::Mesh&,
                                                         const AdaptiveOctreeRaytracer<int>&, const RayInputSource&,
                                                         const RayVoteFactors&, std::vector<float>&);

float triangleCornerAngle(const Eigen::Vector3f& a, const Eigen::Vector3f& b, const Eigen::Vector3f& c) {
  Eigen::Vector3f p = b - a, q = c - a;
  if (p.squaredNorm() > 0.f) p /= p.norm();
  if (q.squaredNorm() > 0.f) q /= q.norm();
  return std::acos(std::clamp(p.dot(q), -1.f, 1.f));
}

void addAngleWeightedTriangleValues(const MeshIO::Mesh& mesh, const std::vector<float>& triangleValues,
                                    std::vector<float>& vertexValues) {
  const std::size_t vertexCount = mesh.vertices.size();
  if (vertexCount == 0 || mesh.faces.empty() || triangleValues.size() != mesh.faces.size()) return;
  if (vertexValues.size() != vertexCount) vertexValues.assign(vertexCount, 0.f);
  std::vector<float> angleSum(vertexCount, 0.f), weightedSum(vertexCount, 0.f);
  for (std::size_t k = 0; k < mesh.faces.size(); ++k) {
    const auto& f = mesh.faces[k];
    const Eigen::Vector3f p = corner(mesh, f[0]), q = corner(mesh, f[1]), r = corner(mesh, f[2]);
    const float angles[3] = {triangleCornerAngle(p, q, r), triangleCornerAngle(q, r, p), triangleCornerAngle(r, p, q)};
    const float s = triangleValues[k];
    for (int c = 0; c < 3; ++c) {
      angleSum[std::size_t(f[c])] += angles[c];
      if (s != 0.f) weightedSum[std::size_t(f[c])] += angles[c] * s;
    }
  }
  for (std::size_t v = 0; v < vertexCount; ++v)
    if (angleSum[v] > 0.f) vertexValues[v] += weightedSum[v] / angleSum[v];
}
