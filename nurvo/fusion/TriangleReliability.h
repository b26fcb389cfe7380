#pragma once

#include "nurvo/RayInputSource.h"
#include "nurvo/fusion/AdaptiveOctreeRaytracer.h"
#include "nurvo/fusion/RayVotes.h"

#include <Eigen/Core>

#include <optional>
#include <vector>

class MeshRayReliabilityIndex;
namespace MeshIO {
struct Mesh;
}

// Reliability votes of rays and views for the surface of a fused mesh.

// The vote of a point x in front of a measured surface (x > 0: between sensor and surface) for
// the band half-width d: 1 within d, falling to -1 at 3d in front, to 0 at 2d behind; 0 for d <= 0.
float reliabilityVoteWeight(float x, float d);

// The part of a ray that is traced: from the sensor to 2d behind the measured point.
struct ReliabilityRaySegment {
  Eigen::Vector3f start = Eigen::Vector3f::Zero();
  Eigen::Vector3f end = Eigen::Vector3f::Zero();
  float pointSize = 0.f;
  float length = 0.f;
};

// The vote of a ray for a point p on it (d = size x truncation x occlusion factors); none for a
// ray shorter than 1.1920929e-7 or without a positive size.
std::optional<float> rayReliabilityVote(const Eigen::Vector3f& p, const Ray& ray, const RayVoteFactors& factors);
// The traced segment of a ray; none as for rayReliabilityVote.
std::optional<ReliabilityRaySegment> reliabilityRaySegment(const Ray& ray, const RayVoteFactors& factors);

// Adds to scores (one per face; reset to zeros when its size differs) the votes of every ray of
// the source for the front-facing triangles it meets within its traced segment, each triangle at
// most once per ray. index and raytracer must have been built over this mesh. The sums may differ
// in their last bits between runs (per-thread vectors are added in scheduling order).
template <typename T>
void accumulateTriangleReliabilityFromRays(const MeshRayReliabilityIndex& index, const MeshIO::Mesh& mesh,
                                           const AdaptiveOctreeRaytracer<T>& raytracer, const RayInputSource& rays,
                                           const RayVoteFactors& factors, std::vector<float>& scores);

// Adds to every vertex in a face the corner-angle-weighted mean of its faces' values; vertexValues
// is reset to zeros when its size differs. Nothing happens when the value count is not the face count.
void addAngleWeightedTriangleValues(const MeshIO::Mesh& mesh, const std::vector<float>& triangleValues,
                                    std::vector<float>& vertexValues);

// Moller-Trumbore on the front of triangle k (the side its normal points to, facing the ray):
// the distance along the unit direction, when it lies in [0, maxLength]; none for a degenerate
// triangle, its back, or a miss.
std::optional<float> frontFacingHit(const MeshIO::Mesh& mesh, std::uint32_t k, const Eigen::Vector3f& origin,
                                    const Eigen::Vector3f& direction, float maxLength);

// The angle at a between b - a and c - a, in radians.
float triangleCornerAngle(const Eigen::Vector3f& a, const Eigen::Vector3f& b, const Eigen::Vector3f& c);
