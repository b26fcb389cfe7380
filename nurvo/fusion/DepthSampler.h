#pragma once

#include "nurvo/HalfAngles.h"
#include "nurvo/View.h"
#include "nurvo/fusion/DepthPyramid.h"

#include <Eigen/Core>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// Depth samples of one view. Positions are full-resolution pixels (x the column, y the row, the
// centre of pixel (i, j) at (i, j)); a stored depth of exactly 0 means no depth, every other
// value (NaN included) is a depth. A sample is (depth, weight), the weight being the share of the
// kernel weight that fell on pixels with a depth. Samplers are const and stateless, so one
// sampler serves all threads of a parallel loop; the view (and pyramid) must outlive it.

// The view's depth map as a value provider (not owned).
class ViewProvider : public ValueProvider2D<float> {
 public:
  explicit ViewProvider(const View& view) : view(view) {}
  std::optional<float> value(int x, int y) const override;
  bool isInside(int x, int y) const override;
  // The depth map's pixels when the map has the view's size.
  const float* cells(int& width, int& height) const override;
  const View& view;
};

// A world point seen by a view: its pixel, and the world length expressed in pixels there.
struct SamplingProjection {
  float x = 0.f;
  float y = 0.f;
  float ratio = 0.f;
  bool valid = false;
};

class DepthSampler {
 public:
  explicit DepthSampler(const View& view) : view(view) {}
  virtual ~DepthSampler() = default;
  // The depth around position for a footprint of scale full-resolution pixels.
  virtual std::optional<std::pair<float, float>> sample(const Eigen::Vector2f& position, float scale) const = 0;
  // The depth the view measured for a world point, with a footprint of worldSize world units.
  std::optional<std::pair<float, float>> sampleAt(const Eigen::Vector3f& point, float worldSize) const;
  // As sampleAt, the depth turned into the distance from the camera centre along the ray.
  std::optional<std::pair<float, float>> sampleRangeAt(const Eigen::Vector3f& point, float worldSize) const;

  const View& view;
};

// The nearest pixel (halves rounded away from zero); the scale is ignored.
class DepthSamplerNearestNeighbor : public DepthSampler {
 public:
  using DepthSampler::DepthSampler;
  std::optional<std::pair<float, float>> sample(const Eigen::Vector2f& position, float scale) const override;
};

// Bilinear up to a scale of 0.75 pixel, a Gaussian of sigma = scale above.
class DepthSamplerGauss : public DepthSampler {
 public:
  explicit DepthSamplerGauss(const View& view);
  DepthSamplerGauss(const DepthSamplerGauss&) = delete;
  DepthSamplerGauss& operator=(const DepthSamplerGauss&) = delete;
  std::optional<std::pair<float, float>> sample(const Eigen::Vector2f& position, float scale) const override;

 private:
  ViewProvider provider;
  GaussianSampler<float> gauss;
  NeighbourInterpolationSampler<float> bilinear;
};

// Bilinear samples of the pyramid levels whose resolution matches the footprint, blended
// between the two levels around 2 x scale. Throws std::runtime_error for an empty pyramid.
class DepthSamplerPyramid : public DepthSampler {
 public:
  DepthSamplerPyramid(const View& view, const std::vector<PyramidLevel<float>>& levels)
      : DepthSampler(view), levels(&levels) {}
  std::optional<std::pair<float, float>> sample(const Eigen::Vector2f& position, float scale) const override;

 private:
  const std::vector<PyramidLevel<float>>* levels;
};

// Valid for a point in front of the camera projecting strictly inside [0, width - 1) x
// [0, height - 1); x and y are set in every case.
SamplingProjection projectForSampling(const View& view, const Eigen::Vector3f& point, float worldSize);
// Half the size of one pixel on a surface facing the camera at depth.
float pixelRadius(const View& view, const Eigen::Vector2f& pixel, float depth);
// pixelRadius at the stored depth of a pixel inside the view (not checked).
float pixelRadiusAt(const View& view, const Eigen::Vector2i& pixel);
// The size of the surface patch a pixel covers at depth on a surface of camera-frame normal.
float surfaceFootprint(const View& view, const Eigen::Vector2f& pixel, const Eigen::Vector3f& normal, float depth);

// The stored-normal codec of the dense workspace.
inline std::uint32_t halfAnglesFromNormal(const Eigen::Vector3f& normal) { return normalToHalfAngles(normal); }
