#pragma once

#include <cstdint>
#include <functional>

// Value of the fusion's octree cells: the mean sampling scale of the samples that proposed the
// cell and their count ({0, 0}: no sample contributed).
struct ScaleData {
  float scale = 0.0f;
  std::uint32_t count = 0;
};

inline bool operator==(const ScaleData& a, const ScaleData& b) { return a.scale == b.scale && a.count == b.count; }

// Count-weighted mean of two cell values; {0, 0} is neutral on either side.
namespace std {
template <>
struct plus<ScaleData> {
  ScaleData operator()(const ScaleData& a, const ScaleData& b) const {
    if (b.count == 0) return a;
    if (a.count == 0) return b;
    const std::uint32_t count = a.count + b.count;
    const float scale = (static_cast<float>(a.count) * a.scale + static_cast<float>(b.count) * b.scale) /
                        static_cast<float>(count);
    return {scale, count};
  }
};
}  // namespace std
