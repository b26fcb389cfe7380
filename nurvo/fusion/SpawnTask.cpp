#include "nurvo/fusion/SpawnTask.h"

#include "nurvo/RayInputSource.h"
#include "nurvo/fusion/DepthSampler.h"
#include "nurvo/fusion/SourceViews.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

bool usableRadius(float r) { return std::isfinite(r) && r > 0.f; }

bool inBox(const Eigen::Vector3f& X, const Eigen::Vector3f& min, const Eigen::Vector3f& max) {
  for (int a = 0; a < 3; ++a)
    if (!(min[a] <= X[a] && X[a] < max[a])) return false;
  return true;
}

void emit(std::vector<SpawnOctree::Node>& out, const Eigen::Vector3f& X, float r, const Eigen::Vector3f& min,
          float extent, double levelBias) {
  const std::uint8_t level = spawnLevel(r, extent, levelBias);
  out.emplace_back(spawnCellKey(X, min, extent, level), ScaleData{r, 1});
}

}  // namespace

std::uint8_t spawnLevel(double r, double extent, double levelBias) {
  const double u = std::log2((extent * 0.5) / (1.5 * r));
  const double level = std::ceil(u - levelBias);
  return static_cast<std::uint8_t>(std::clamp(level, 0.0, double(MortonCode::maxLevel)));
}

MortonCode spawnCellKey(const Eigen::Vector3f& X, const Eigen::Vector3f& min, float extent, std::uint8_t level) {
  if (level == 0) return MortonCode{};
  std::uint32_t c[3];
  for (int a = 0; a < 3; ++a) {
    const float q = X[a] - min[a];
    const double f = double(q) / double(extent) * 4294967296.0;
    const std::uint32_t fixed = !(f >= 0.0) ? 0u : f > 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(f);
    c[a] = level >= 32 ? fixed : fixed >> (32 - level);
  }
  return MortonCode::fromCoordinates(c[0], c[1], c[2], level);
}

void SpawnTaskView::spawn(std::vector<SpawnOctree::Node>& out, const Eigen::Vector3f& min,
                          const Eigen::Vector3f& max, float extent, double levelBias) {
  std::shared_ptr<SrcView> view = makeSrcView(workspace->views[std::size_t(viewIndex)]);
  if (!loadViewMaps(*workspace, viewIndex, geometric, filtered, true, *view)) {
    std::cerr << "Failed to load view (" << workspace->depthMapPath(viewIndex, geometric, filtered) << ")"
              << std::endl;
    return;
  }
  for (int j = 0; j < view->height; ++j)
    for (int i = 0; i < view->width; ++i) {
      const float d = view->depth(j, i);
      if (d == 0.f) continue;
      const Eigen::Vector3f X = view->unproject(Eigen::Vector2f(float(i), float(j)), d);
      const float r = pixelRadiusAt(*view, Eigen::Vector2i(i, j));
      if (!usableRadius(r) || !inBox(X, min, max)) continue;
      emit(out, X, r, min, extent, levelBias);
    }
}

void SpawnTaskMultiView::spawn(std::vector<SpawnOctree::Node>& out, const Eigen::Vector3f& min,
                               const Eigen::Vector3f& max, float extent, double levelBias) {
  for (SpawnTaskView& view : views) view.spawn(out, min, max, extent, levelBias);
}

void SpawnTaskRays::spawn(std::vector<SpawnOctree::Node>& out, const Eigen::Vector3f& min,
                          const Eigen::Vector3f& max, float extent, double levelBias) {
  for (std::uint64_t k = first; k < end; ++k) {
    const Ray ray = source->ray(k);
    if (!usableRadius(ray.size) || !inBox(ray.point, min, max)) continue;
    emit(out, ray.point, ray.size, min, extent, levelBias);
  }
}
