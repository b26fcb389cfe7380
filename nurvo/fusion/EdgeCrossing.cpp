#include "nurvo/fusion/EdgeCrossing.h"

#include <cmath>

float edgeCrossing(float a, float b) {
  if (std::signbit(a) == std::signbit(b)) return -1.0f;
  if (a == 0.0f && b == 0.0f) return 0.5f;
  const float fa = std::fabs(a);
  return fa / (fa + std::fabs(b));
}

float segmentLength(const Eigen::Vector3f& p, const Eigen::Vector3f& q) {
  const float dx = p.x() - q.x(), dy = p.y() - q.y(), dz = p.z() - q.z();
  return std::sqrt(dz * dz + dy * dy + dx * dx);
}
