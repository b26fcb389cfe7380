#include "mesh/RayPointSizeCalculator.h"

#include <cmath>

AngleBasedRayPointSizeCalculator::AngleBasedRayPointSizeCalculator(double degrees) {
  if (degrees < 0)
    factor = 0;
  else if (degrees > 90)
    factor = 0.9999999999999999;
  else
    factor = std::tan(degrees * 0.017453292519943295 * 0.5);
}

float AngleBasedRayPointSizeCalculator::pointSize(const Eigen::Vector3f& origin, const Eigen::Vector3f& point) const {
  return static_cast<float>((point.cast<double>() - origin.cast<double>()).norm() * factor);
}
