#include "nurvo/fusion/DataSampler2D.h"

#include <cmath>

template <typename T>
std::optional<std::pair<T, T>> NeighbourInterpolationSampler<T>::sample(const Eigen::Vector2f& p, float) const {
  // Truncation toward zero: between -1 and 0 the taps extrapolate linearly.
  const int i = static_cast<int>(p.x());
  const int j = static_cast<int>(p.y());
  const float fx = p.x() - float(i);
  const float fy = p.y() - float(j);
  const int tx[4] = {i, i, i + 1, i + 1};
  const int ty[4] = {j, j + 1, j, j + 1};
  const float tw[4] = {(1 - fx) * (1 - fy), (1 - fx) * fy, fx * (1 - fy), fx * fy};
  float all = 0, valid = 0, sum = 0;
  for (int k = 0; k < 4; ++k) {
    all += tw[k];
    if (const std::optional<T> v = this->provider->value(tx[k], ty[k])) {
      valid += tw[k];
      sum += tw[k] * *v;
    }
  }
  if (valid == 0) return std::nullopt;
  return std::make_pair(T(sum / valid), T(valid / all));
}

template <typename T>
std::optional<std::pair<T, T>> GaussianSampler<T>::sample(const Eigen::Vector2f& p, float sigma) const {
  const int cx = static_cast<int>(std::round(p.x()));
  const int cy = static_cast<int>(std::round(p.y()));
  const float d = (sigma + sigma) * sigma;
  const auto g = [&](int x, int y) {
    const float dx = float(x) - p.x(), dy = float(y) - p.y();
    return std::exp(-(dx * dx + dy * dy) / d);
  };
  const auto extent = [&](int sx, int sy) {
    int k = 1;
    while (g(cx + sx * k, cy + sy * k) >= 0.05f) ++k;
    return k - 1;
  };
  const int left = extent(-1, 0), right = extent(1, 0), up = extent(0, -1), down = extent(0, 1);
  const int nx = left + right + 1, ny = up + down + 1;
  const Eigen::Vector2i origin(cx - left, cy - up);
  Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic> kernel(nx, ny);
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      const float w = g(origin.x() + i, origin.y() + j);
      kernel(i, j) = w > 0.05f ? w : 0.f;
    }
  if (nx == 1 && ny == 1) kernel(0, 0) = 1.f;
  return weightedKernelSample<T>(*this->provider, origin, kernel, minValidRatio);
}

template <typename T>
std::optional<std::pair<T, T>> weightedKernelSample(const ValueProvider2D<T>& provider, const Eigen::Vector2i& origin,
                                                    const Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic>& kernel,
                                                    double minValidRatio) {
  double all = 0, inGrid = 0, valid = 0, sum = 0;
  for (Eigen::Index i = 0; i < kernel.rows(); ++i)
    for (Eigen::Index j = 0; j < kernel.cols(); ++j) {
      const double w = kernel(i, j);
      const int x = origin.x() + int(i), y = origin.y() + int(j);
      all += w;
      if (provider.isInside(x, y)) inGrid += w;
      if (const std::optional<T> v = provider.value(x, y)) {
        valid += w;
        sum += w * double(*v);
      }
    }
  if (valid == 0 || valid < minValidRatio * inGrid) return std::nullopt;
  return std::make_pair(T(sum / valid), T(valid / all));
}

template class NeighbourInterpolationSampler<float>;
template class GaussianSampler<float>;
template std::optional<std::pair<float, float>> weightedKernelSample<float>(
    const ValueProvider2D<float>&, const Eigen::Vector2i&, const Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic>&,
    double);
