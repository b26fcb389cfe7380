#include "nurvo/fusion/DepthSampler.h"

#include <cmath>
#include <stdexcept>

std::optional<float> ViewProvider::value(int x, int y) const {
  if (!isInside(x, y)) return std::nullopt;
  const float d = view.depth.data()[std::size_t(y) * std::size_t(view.depth.Width()) + std::size_t(x)];
  if (d == 0.f) return std::nullopt;
  return d;
}

bool ViewProvider::isInside(int x, int y) const { return x >= 0 && y >= 0 && x < view.width && y < view.height; }

const float* ViewProvider::cells(int& width, int& height) const {
  if (view.depth.Width() != view.width || view.depth.Height() != view.height) return nullptr;
  width = view.width;
  height = view.height;
  return view.depth.data();
}

std::optional<std::pair<float, float>> DepthSampler::sampleAt(const Eigen::Vector3f& point, float worldSize) const {
  const SamplingProjection s = projectForSampling(view, point, worldSize);
  if (!s.valid) return std::nullopt;
  return sample(Eigen::Vector2f(s.x, s.y), s.ratio);
}

std::optional<std::pair<float, float>> DepthSampler::sampleRangeAt(const Eigen::Vector3f& point,
                                                                   float worldSize) const {
  const SamplingProjection s = projectForSampling(view, point, worldSize);
  if (!s.valid) return std::nullopt;
  std::optional<std::pair<float, float>> result = sample(Eigen::Vector2f(s.x, s.y), s.ratio);
  if (result) result->first *= (view.Kinv * Eigen::Vector3f(s.x, s.y, 1.f)).norm();
  return result;
}

std::optional<std::pair<float, float>> DepthSamplerNearestNeighbor::sample(const Eigen::Vector2f& p, float) const {
  const int i = int(std::round(p.x())), j = int(std::round(p.y()));
  if (i < 0 || j < 0 || i >= view.width || j >= view.height) return std::nullopt;
  const float d = view.depth(j, i);
  if (d == 0.f) return std::nullopt;
  return std::make_pair(d, 1.f);
}

DepthSamplerGauss::DepthSamplerGauss(const View& view)
    : DepthSampler(view), provider(view), gauss(&provider, 0.0), bilinear(&provider) {}

std::optional<std::pair<float, float>> DepthSamplerGauss::sample(const Eigen::Vector2f& p, float scale) const {
  if (scale > 0.75f) return gauss.sample(p, scale);
  return bilinear.sample(p, scale);
}

namespace {

std::optional<std::pair<float, float>> sampleLevel(const PyramidLevel<float>& level, const Eigen::Vector2f& p) {
  if (level.levelIndex == 0) return level.sampler.sample(p, 0.f);
  const Eigen::Vector2f q((p.x() + 0.5f) * level.scaleX - 0.5f, (p.y() + 0.5f) * level.scaleY - 0.5f);
  return level.sampler.sample(q, 0.f);
}

}  // namespace

std::optional<std::pair<float, float>> DepthSamplerPyramid::sample(const Eigen::Vector2f& p, float scale) const {
  const std::vector<PyramidLevel<float>>& lv = *levels;
  if (lv.empty()) throw std::runtime_error("No depthmaps in pyramid to sample!");
  const float s2 = 2.f * scale;
  if (lv.size() == 1 || s2 <= 1.f) return sampleLevel(lv[0], p);
  const int L = int(std::log2(s2));
  if (L >= int(lv.size()) - 1) return sampleLevel(lv.back(), p);
  const auto a = sampleLevel(lv[std::size_t(L)], p);
  const auto b = sampleLevel(lv[std::size_t(L) + 1], p);
  if (a && b) {
    const float low = std::ldexp(1.f, L), high = std::ldexp(1.f, L + 1);
    const float t = (s2 - low) / (high - low);
    return std::make_pair((1 - t) * a->first + t * b->first, (1 - t) * a->second + t * b->second);
  }
  return a ? a : b;
}

SamplingProjection projectForSampling(const View& view, const Eigen::Vector3f& point, float worldSize) {
  SamplingProjection s;
  float z = 0.f;
  const Eigen::Vector2f x = view.project(point, &z);
  s.x = x.x();
  s.y = x.y();
  if (!(s.x >= 0.f && s.x < float(view.width - 1) && s.y >= 0.f && s.y < float(view.height - 1) && z > 0.f))
    return s;
  const float d = view.depthOf(point);
  const float footprint = (d * (view.Kinv * Eigen::Vector3f(s.x, s.y, 1.f))).norm() / view.K(0, 0);
  s.ratio = worldSize / footprint;
  s.valid = true;
  return s;
}

float pixelRadius(const View& view, const Eigen::Vector2f& pixel, float depth) {
  return 0.5f * (depth * (view.Kinv * Eigen::Vector3f(pixel.x(), pixel.y(), 1.f))).norm() / view.K(0, 0);
}

float pixelRadiusAt(const View& view, const Eigen::Vector2i& pixel) {
  return pixelRadius(view, pixel.cast<float>(), view.depth(pixel.y(), pixel.x()));
}

float surfaceFootprint(const View& view, const Eigen::Vector2f& pixel, const Eigen::Vector3f& normal, float depth) {
  return view.pixelFootprint(pixel, normal, depth);
}
