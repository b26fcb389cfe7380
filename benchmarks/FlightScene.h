#pragma once

// The synthetic 18-view nadir flight of the fusion benchmarks: a smooth terrain and views whose
// depth, mask and normal maps are ray-cast exactly.

#include "nurvo/HalfAngles.h"
#include "nurvo/MapFile.h"
#include "nurvo/Workspace.h"

#include <Eigen/LU>

#include <tbb/parallel_for.h>

#include <cstdio>
#include <string>
#include <vector>

namespace flightScene {

inline float terrain(float x, float y) { return 3.f * std::sin(x / 9.f) * std::cos(y / 13.f) + 0.02f * x; }

inline Eigen::Vector3f terrainNormal(float x, float y) {
  const float hx = 3.f / 9.f * std::cos(x / 9.f) * std::cos(y / 13.f) + 0.02f;
  const float hy = -3.f / 13.f * std::sin(x / 9.f) * std::sin(y / 13.f);
  return Eigen::Vector3f(-hx, -hy, 1.f).normalized();
}

// Three strips of views 80 m above the terrain, looking straight down.
inline Workspace makeFlight(const std::string& folder, int views, int width) {
  Workspace ws;
  ws.imageFolder = folder;
  ws.workingFolder = folder;
  const int height = width * 3 / 4;
  const float f = 0.714f * float(width);
  for (int v = 0; v < views; ++v) {
    Workspace::ViewInfo info;
    char name[32];
    std::snprintf(name, sizeof name, "v%02d.jpg", v);
    info.imageName = name;
    info.width = width;
    info.height = height;
    info.K << f, 0, 0.5f * float(width - 1), 0, f, 0.5f * float(height - 1), 0, 0, 1;
    info.R << 1, 0, 0, 0, -1, 0, 0, 0, -1;
    info.C = Eigen::Vector3f(30.f * float(v % 6), 40.f * float(v / 6), 80.f);
    info.depthMin = 50.f;
    info.depthMax = 120.f;
    ws.views.push_back(info);
    ws.refViews.push_back(v);
  }
  return ws;
}

inline void writeMaps(const Workspace& ws, int v) {
  const Workspace::ViewInfo& info = ws.views[std::size_t(v)];
  const std::size_t n = std::size_t(info.width) * std::size_t(info.height);
  std::vector<float> depth(n);
  std::vector<unsigned char> mask(n, 1);
  std::vector<std::uint32_t> normals(n);
  const Eigen::Matrix3f Kinv = info.K.inverse();
  tbb::parallel_for(0, info.height, [&](int j) {
    for (int i = 0; i < info.width; ++i) {
      const Eigen::Vector3f dir = info.R.transpose() * (Kinv * Eigen::Vector3f(float(i), float(j), 1.f));
      float lo = 0.f, hi = 100.f;  // camera depth: above the terrain at lo, below at hi
      for (int k = 0; k < 40; ++k) {
        const float t = 0.5f * (lo + hi);
        const Eigen::Vector3f p = info.C + t * dir;
        (p.z() > terrain(p.x(), p.y()) ? lo : hi) = t;
      }
      const float t = 0.5f * (lo + hi);
      const Eigen::Vector3f p = info.C + t * dir;
      const std::size_t at = std::size_t(j) * std::size_t(info.width) + std::size_t(i);
      depth[at] = t;
      normals[at] = normalToHalfAngles(info.R * terrainNormal(p.x(), p.y()));
    }
  });
  writeMapFile(ws.depthMapPath(v, false), info.width, info.height, 4, depth.data());
  writeMapFile(ws.maskPath(v, false), info.width, info.height, 1, mask.data());
  writeMapFile(ws.normalMapPath(v, false), info.width, info.height, 4, normals.data());
}

}  // namespace flightScene
