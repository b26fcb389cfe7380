#pragma once

#include "camera/mvg/image/Image.h"

#include <Eigen/Core>

#include <limits>
#include <optional>
#include <utility>
#include <vector>

// A 2-D grid of optional values: integer positions are cell centres, x the column and y the row.
template <typename T>
class ValueProvider2D {
 public:
  virtual ~ValueProvider2D() = default;
  // The value at (x, y); none outside the grid or where the grid holds no value.
  virtual std::optional<T> value(int x, int y) const = 0;
  virtual bool isInside(int x, int y) const = 0;
  // The grid as width x height values row by row, 0 meaning no value, when it is one array
  // (then value and isInside read it); null otherwise.
  virtual const T* cells(int& /*width*/, int& /*height*/) const { return nullptr; }
};

// An estimate (value, weight) at a sub-pixel position for a footprint given as a scale in cells.
template <typename T>
class DataSampler2D {
 public:
  virtual ~DataSampler2D() = default;
  virtual std::optional<std::pair<T, T>> sample(const Eigen::Vector2f& position, float scale) const = 0;
};

// A sampler reading one provider (not owned).
template <typename T>
class DataSampler2DGeneric : public DataSampler2D<T> {
 public:
  explicit DataSampler2DGeneric(const ValueProvider2D<T>* provider = nullptr) : provider(provider) {}
  const ValueProvider2D<T>* provider;
};

// Bilinear over the four neighbours of the position; the scale is ignored. Taps without a value
// drop out and the weight is the share of the tap weights that had one.
template <typename T>
class NeighbourInterpolationSampler : public DataSampler2DGeneric<T> {
 public:
  using DataSampler2DGeneric<T>::DataSampler2DGeneric;
  std::optional<std::pair<T, T>> sample(const Eigen::Vector2f& position, float scale) const override;
};

// Gaussian kernel of sigma = scale, cut where the weight falls to 0.05. A sample needs a valid
// weight of at least minValidRatio times the kernel weight on the grid.
template <typename T>
class GaussianSampler : public DataSampler2DGeneric<T> {
 public:
  explicit GaussianSampler(const ValueProvider2D<T>* provider = nullptr, double minValidRatio = 0.0)
      : DataSampler2DGeneric<T>(provider), minValidRatio(minValidRatio) {}
  std::optional<std::pair<T, T>> sample(const Eigen::Vector2f& position, float sigma) const override;
  double minValidRatio;
};

// The cut kernel of GaussianSampler around a position (fx, fy) cells away from its nearest cell
// (|fx|, |fy| <= 0.5): nx by ny weights, entry (column i, row j) at i + j * nx, for the cells from
// left columns before to up rows above the nearest one. It depends on (fx, fy, sigma) only, so
// positions with the same offsets share one kernel.
struct GaussianKernel {
  // Recomputes the kernel for the offsets and sigma, unless they are those of the last build
  // (along a row of an exact resampling they repeat).
  void build(float fx, float fy, float sigma);
  int left = 0;
  int up = 0;
  int nx = 1;
  int ny = 1;
  std::vector<float> weights;

 private:
  float builtFx = std::numeric_limits<float>::quiet_NaN();
  float builtFy = std::numeric_limits<float>::quiet_NaN();
  float builtSigma = std::numeric_limits<float>::quiet_NaN();
};

// The kernel (nx columns by ny rows, entry (column, row)) placed with its first cell on origin.
template <typename T>
std::optional<std::pair<T, T>> weightedKernelSample(
    const ValueProvider2D<T>& provider, const Eigen::Vector2i& origin,
    const Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic>& kernel, double minValidRatio);
// As above for the GaussianKernel placed around the cell (cx, cy).
template <typename T>
std::optional<std::pair<T, T>> weightedKernelSample(const ValueProvider2D<T>& provider, int cx, int cy,
                                                    const GaussianKernel& kernel, double minValidRatio);

namespace MipMap {
namespace Impl {

// Provider over one image (not owned); a stored 0 means no value.
template <typename T>
class SamplingProviderImage : public ValueProvider2D<T> {
 public:
  explicit SamplingProviderImage(const mvg::image::Image<T>* image = nullptr) : image(image) {}
  std::optional<T> value(int x, int y) const override {
    if (!isInside(x, y)) return std::nullopt;
    const T v = (*image)(y, x);
    if (v == T(0)) return std::nullopt;
    return v;
  }
  bool isInside(int x, int y) const override { return x >= 0 && y >= 0 && x < image->Width() && y < image->Height(); }
  const T* cells(int& width, int& height) const override {
    width = image->Width();
    height = image->Height();
    return image->data();
  }
  const mvg::image::Image<T>* image;
};

}  // namespace Impl
}  // namespace MipMap
