#pragma once

#include "nurvo/fusion/MortonCode.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Slow reference checks of linear octrees, quadratic in the number of leaves.
namespace octreeBruteForce {

struct Box {
  std::uint64_t lo[3], hi[3];
};

inline Box boxOf(const MortonCode& key, int depth) {
  const auto c = key.coordinates();
  const std::uint64_t size = std::uint64_t(1) << (depth - key.level);
  Box b{};
  for (int a = 0; a < 3; ++a) {
    b.lo[a] = c[a] * size;
    b.hi[a] = b.lo[a] + size;
  }
  return b;
}

// Number of axes on which two boxes only touch; -1 when they are apart, 0 when they overlap.
inline int touchingAxes(const Box& a, const Box& b) {
  int touching = 0;
  for (int k = 0; k < 3; ++k) {
    if (a.hi[k] < b.lo[k] || b.hi[k] < a.lo[k]) return -1;
    if (a.hi[k] == b.lo[k] || b.hi[k] == a.lo[k]) ++touching;
  }
  return touching;
}

// Empty when the sorted keys are leaves without overlap that tile the unit cube.
inline std::string tilingFault(const std::vector<MortonCode>& keys) {
  if (keys.empty()) return "no leaves";
  int depth = 0;
  for (const MortonCode& k : keys) depth = std::max<int>(depth, k.level);
  if (depth > 20) return "too deep for the check";
  std::uint64_t volume = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0 && !(keys[i - 1] < keys[i])) return "not strictly sorted at " + std::to_string(i);
    if (i > 0 && keys[i - 1].isAncestorOf(keys[i])) return "ancestor kept at " + std::to_string(i - 1);
    volume += std::uint64_t(1) << (3 * (depth - keys[i].level));
  }
  if (volume != std::uint64_t(1) << (3 * depth)) return "leaves do not fill the cube";
  return {};
}

// Empty when leaves in contact by the kind's rule (2 faces, 1 also edges, 0 also corners)
// differ by at most one level, and no two leaves overlap.
inline std::string balanceFault(const std::vector<MortonCode>& keys, int kind) {
  int depth = 0;
  for (const MortonCode& k : keys) depth = std::max<int>(depth, k.level);
  const int maxTouching = kind == 2 ? 1 : kind == 1 ? 2 : kind == 0 ? 3 : 0;
  for (std::size_t i = 0; i < keys.size(); ++i)
    for (std::size_t j = i + 1; j < keys.size(); ++j) {
      const int t = touchingAxes(boxOf(keys[i], depth), boxOf(keys[j], depth));
      if (t == 0) return "leaves " + std::to_string(i) + " and " + std::to_string(j) + " overlap";
      if (t > 0 && t <= maxTouching && std::abs(int(keys[i].level) - int(keys[j].level)) > 1)
        return "leaves " + std::to_string(i) + " and " + std::to_string(j) + " break the 2:1 rule";
    }
  return {};
}

// Empty when every input cell is a leaf of the output or has output leaves below it.
inline std::string coverFault(const std::vector<MortonCode>& input, const std::vector<MortonCode>& leaves) {
  for (const MortonCode& k : input) {
    const bool kept = std::any_of(leaves.begin(), leaves.end(),
                                  [&](const MortonCode& l) { return l == k || k.isAncestorOf(l); });
    if (!kept) return "an input cell was coarsened";
  }
  return {};
}

}  // namespace octreeBruteForce
