#pragma once

#include <Eigen/Core>

#include <cstddef>
#include <cstdint>
#include <functional>

// Hash and equality of positions in every position-keyed map of the fusion (the triangle
// adder's vertex map, the mesh merger): coordinates hashed as floats (+0 and -0 alike) and
// combined in x, y, z order; keys equal only when all three floats compare equal.
struct PositionHash {
  static std::uint64_t hash(const Eigen::Vector3f& p) {
    std::uint64_t seed = 0;
    for (int a = 0; a < 3; ++a) {
      const std::uint64_t h = std::hash<float>()(p[a]);
      seed ^= h + 0x9E3779B9ull + (seed << 6) + (seed >> 2);
    }
    return seed;
  }
  static bool equal(const Eigen::Vector3f& a, const Eigen::Vector3f& b) {
    return a.x() == b.x() && a.y() == b.y() && a.z() == b.z();
  }
  std::size_t operator()(const Eigen::Vector3f& p) const { return static_cast<std::size_t>(hash(p)); }
};

struct PositionEqual {
  bool operator()(const Eigen::Vector3f& a, const Eigen::Vector3f& b) const { return PositionHash::equal(a, b); }
};
