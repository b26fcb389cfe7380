#pragma once

#include "nurvo/fusion/DataSampler2D.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One level of a depth pyramid: the image with its own provider and bilinear sampler. Copies
// and moves bind the new level's provider and sampler to its own members.
template <typename T>
struct PyramidLevel {
  PyramidLevel() { bind(); }
  PyramidLevel(const PyramidLevel& other)
      : image(other.image), levelIndex(other.levelIndex), scaleX(other.scaleX), scaleY(other.scaleY) {
    bind();
  }
  PyramidLevel(PyramidLevel&& other) noexcept
      : image(std::move(other.image)), levelIndex(other.levelIndex), scaleX(other.scaleX), scaleY(other.scaleY) {
    bind();
  }
  PyramidLevel& operator=(const PyramidLevel& other) {
    image = other.image;
    levelIndex = other.levelIndex;
    scaleX = other.scaleX;
    scaleY = other.scaleY;
    return *this;
  }
  PyramidLevel& operator=(PyramidLevel&& other) noexcept {
    image = std::move(other.image);
    levelIndex = other.levelIndex;
    scaleX = other.scaleX;
    scaleY = other.scaleY;
    return *this;
  }

  mvg::image::Image<T> image;
  MipMap::Impl::SamplingProviderImage<T> provider;
  NeighbourInterpolationSampler<T> sampler;
  std::uint8_t levelIndex = 0;  // 0 = full resolution; others map full-resolution positions in
  float scaleX = 1.f;           // level width / full width
  float scaleY = 1.f;           // level height / full height

 private:
  void bind() {
    provider.image = &image;
    sampler.provider = &provider;
  }
};

namespace MipMap {

// A depth map at successively halved resolutions, level 0 first. Read-only once built.
template <typename T>
class DepthPyramid : public std::vector<PyramidLevel<T>> {
 public:
  DepthPyramid() = default;
  // Level i >= 1 is resample(depth, 2^i). Throws std::runtime_error for zero levels.
  DepthPyramid(const mvg::image::Image<T>& depth, const std::uint8_t& levels);
};

namespace Impl {

// The image reduced by factor in both directions (sizes rounded, at least 1) with a Gaussian of
// sigma factor / 2 that needs values under half of its in-image weight; 0 where it has none.
template <typename T>
mvg::image::Image<T> resample(const mvg::image::Image<T>& image, float factor);

}  // namespace Impl
}  // namespace MipMap

// The pyramid file: the level count (8 bits), then per level its index (8 bits), width and
// height (signed 32 bits), width x height floats row by row, scaleX and scaleY; little-endian.
// Returns nullptr when the file is missing, truncated, longer than its levels, or holds
// impossible sizes; a count of 0 reads as an empty pyramid.
std::shared_ptr<MipMap::DepthPyramid<float>> readDepthPyramid(const std::string& path);
// The pyramid of a sound file at path, else (missing or damaged file) one built from depth.
std::shared_ptr<MipMap::DepthPyramid<float>> readOrBuildDepthPyramid(const std::string& path,
                                                                     const mvg::image::Image<float>& depth,
                                                                     std::uint8_t levels);
// Writes through a temporary file renamed over path; throws nurvo::IOError naming the path.
void writeDepthPyramid(const std::string& path, const MipMap::DepthPyramid<float>& pyramid);
