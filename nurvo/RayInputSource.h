#pragma once

#include "nurvo/MeshFusionInputSource.h"

#include <Eigen/Core>

#include <cstdint>

class HolmvarenPointCloud;

// One laser ray in the source's local frame: from the sensor position at the moment of the
// measurement to the measured point; size is the radius of the point's footprint.
struct Ray {
  Eigen::Vector3f origin = Eigen::Vector3f::Zero();
  Eigen::Vector3f point = Eigen::Vector3f::Zero();
  float size = 0.f;
};

// A source of laser rays for the mesh fusion. Every query is const and may be called from many
// threads at once. A ray coordinate c is the global position offset() + c.
class RayInputSource : public MeshFusionInputSource {
 public:
  struct Box {
    Eigen::Vector3f min = Eigen::Vector3f::Zero();
    Eigen::Vector3f max = Eigen::Vector3f::Zero();
  };

  virtual std::uint64_t rayCount() const = 0;
  // Ray i, for i < rayCount().
  virtual Ray ray(std::uint64_t i) const = 0;
  // Box of the rays' end points; all zero without rays.
  virtual const Box& bounds() const = 0;
  virtual const Eigen::Vector3d& offset() const = 0;
  // Index of ray i's point in its cloud.
  virtual std::uint64_t pointIndex(std::uint64_t i) const = 0;
  // The cloud the rays end in (shared with the source), or null.
  virtual const HolmvarenPointCloud* pointCloud() const = 0;
};
