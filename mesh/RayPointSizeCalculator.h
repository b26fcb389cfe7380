#pragma once

#include <Eigen/Core>

// The footprint of a laser ray at its measured point. Shared through std::shared_ptr; const and
// called from many threads at once.
class RayPointSizeCalculator {
 public:
  virtual ~RayPointSizeCalculator() = default;
  virtual float pointSize(const Eigen::Vector3f& origin, const Eigen::Vector3f& point) const = 0;
  virtual const char* name() const = 0;
};

// Point size = distance x tan(resolution / 2), the resolution in degrees clamped to [0, 90]
// (a NaN resolution gives NaN sizes).
class AngleBasedRayPointSizeCalculator : public RayPointSizeCalculator {
 public:
  explicit AngleBasedRayPointSizeCalculator(double degrees);
  float pointSize(const Eigen::Vector3f& origin, const Eigen::Vector3f& point) const override;
  const char* name() const override { return "AngleBasedRayPointSizeCalculator"; }

  double factor = 0.0;
};
