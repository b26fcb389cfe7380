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

void GaussianKernel::build(float fx, float fy, float sigma) {
  if (fx == builtFx && fy == builtFy && sigma == builtSigma) return;
  builtFx = fx;
  builtFy = fy;
  builtSigma = sigma;
  // (i - fx, j - fy) is, bit for bit, the offset of cell (cx + i, cy + j) from the position
  // (cx + fx, cy + fy): both round the same exact difference once.
  const float d = (sigma + sigma) * sigma;
  const auto g = [&](int i, int j) {
    const float dx = float(i) - fx, dy = float(j) - fy;
    return std::exp(-(dx * dx + dy * dy) / d);
  };
  const auto extent = [&](int sx, int sy) {
    int k = 1;
    while (g(sx * k, sy * k) >= 0.05f) ++k;
    return k - 1;
  };
  left = extent(-1, 0);
  up = extent(0, -1);
  nx = left + extent(1, 0) + 1;
  ny = up + extent(0, 1) + 1;
  weights.resize(std::size_t(nx) * std::size_t(ny));
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      const float w = g(i - left, j - up);
      weights[std::size_t(i) + std::size_t(j) * std::size_t(nx)] = w > 0.05f ? w : 0.f;
    }
  if (nx == 1 && ny == 1) weights[0] = 1.f;
}

namespace {

// The weighted mean of the provider's values under nx x ny weights (entry (i, j) at
// i + j * nx) whose first cell lies on (x0, y0); a grid held in one array is read directly.
template <typename T>
std::optional<std::pair<T, T>> kernelSample(const ValueProvider2D<T>& provider, int x0, int y0, const float* kernel,
                                            int nx, int ny, double minValidRatio) {
  double all = 0, inGrid = 0, valid = 0, sum = 0;
  int width = 0, height = 0;
  if (const T* cells = provider.cells(width, height)) {
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) {
        const double w = kernel[std::size_t(i) + std::size_t(j) * std::size_t(nx)];
        const int x = x0 + i, y = y0 + j;
        all += w;
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        inGrid += w;
        const T v = cells[std::size_t(y) * std::size_t(width) + std::size_t(x)];
        if (v != T(0)) {
          valid += w;
          sum += w * double(v);
        }
      }
  } else {
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) {
        const double w = kernel[std::size_t(i) + std::size_t(j) * std::size_t(nx)];
        const int x = x0 + i, y = y0 + j;
        all += w;
        if (provider.isInside(x, y)) inGrid += w;
        if (const std::optional<T> v = provider.value(x, y)) {
          valid += w;
          sum += w * double(*v);
        }
      }
  }
  if (valid == 0 || valid < minValidRatio * inGrid) return std::nullopt;
  return std::make_pair(T(sum / valid), T(valid / all));
}

}  // namespace

template <typename T>
std::optional<std::pair<T, T>> GaussianSampler<T>::sample(const Eigen::Vector2f& p, float sigma) const {
  // One kernel per thread (samplers are shared by the threads of a loop); it is kept while the
  // offsets repeat.
  thread_local GaussianKernel kernel;
  const int cx = static_cast<int>(std::round(p.x()));
  const int cy = static_cast<int>(std::round(p.y()));
  kernel.build(p.x() - float(cx), p.y() - float(cy), sigma);
  return weightedKernelSample<T>(*this->provider, cx, cy, kernel, minValidRatio);
}

template <typename T>
std::optional<std::pair<T, T>> weightedKernelSample(const ValueProvider2D<T>& provider, const Eigen::Vector2i& origin,
                                                    const Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic>& kernel,
                                                    double minValidRatio) {
  return kernelSample(provider, origin.x(), origin.y(), kernel.data(), int(kernel.rows()), int(kernel.cols()),
                      minValidRatio);
}

template <typename T>
std::optional<std::pair<T, T>> weightedKernelSample(const ValueProvider2D<T>& provider, int cx, int cy,
                                                    const GaussianKernel& kernel, double minValidRatio) {
  return kernelSample(provider, cx - kernel.left, cy - kernel.up, kernel.weights.data(), kernel.nx, kernel.ny,
                      minValidRatio);
}

template class NeighbourInterpolationSampler<float>;
template class GaussianSampler<float>;
template std::optional<std::pair<float, float>> weightedKernelSample<float>(
    const ValueProvider2D<float>&, const Eigen::Vector2i&, const Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic>&,
    double);
template std::optional<std::pair<float, float>> weightedKernelSample<float>(const ValueProvider2D<float>&, int, int,
                                                                           const GaussianKernel&, double);
