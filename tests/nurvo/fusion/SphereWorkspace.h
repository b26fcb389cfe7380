#pragma once

#include "nurvo/HalfAngles.h"
#include "nurvo/MapFile.h"
#include "nurvo/RayInputSource.h"
#include "nurvo/Workspace.h"

#include <Eigen/Geometry>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A dense workspace whose views look at a unit sphere around the origin: the depth, mask and
// normal maps are ray-cast exactly here and written as map files.
namespace sphereScene {

constexpr int kWidth = 32;
constexpr int kHeight = 24;

// A camera at `centre` looking at `target`, 30 px focal length, principal point in the middle.
inline Workspace::ViewInfo viewLookingAt(const Eigen::Vector3f& centre, const Eigen::Vector3f& target, int index) {
  Workspace::ViewInfo info;
  info.imageName = "view" + std::to_string(index) + ".png";
  info.width = kWidth;
  info.height = kHeight;
  info.K << 30, 0, 15.5f, 0, 30, 11.5f, 0, 0, 1;
  const Eigen::Vector3f z = (target - centre).normalized();
  const Eigen::Vector3f up = std::abs(z.z()) > 0.9f ? Eigen::Vector3f::UnitX() : Eigen::Vector3f::UnitZ();
  const Eigen::Vector3f x = up.cross(z).normalized();
  const Eigen::Vector3f y = z.cross(x);
  info.R.row(0) = x;
  info.R.row(1) = y;
  info.R.row(2) = z;
  info.C = centre;
  info.depthMin = 0.5f;
  info.depthMax = 20.f;
  return info;
}

// Camera centres on a circle of radius 4 around the z axis, looking at the origin.
inline Eigen::Vector3f ringCentre(int k, int count) {
  const float a = 2.f * float(M_PI) * float(k) / float(count);
  return {4.f * std::cos(a), 4.f * std::sin(a), 0.5f};
}

// Camera-frame depth of the sphere along pixel (i, j), 0 when the ray misses it.
inline float sphereDepth(const Workspace::ViewInfo& info, int i, int j, Eigen::Vector3f* normalCam = nullptr) {
  const Eigen::Vector3f r = info.K.inverse() * Eigen::Vector3f(float(i), float(j), 1.f);
  const Eigen::Vector3f dir = info.R.transpose() * r;  // world direction per unit depth
  const float a = dir.squaredNorm(), b = 2.f * dir.dot(info.C), c = info.C.squaredNorm() - 1.f;
  const float disc = b * b - 4.f * a * c;
  if (disc < 0.f) return 0.f;
  const float t = (-b - std::sqrt(disc)) / (2.f * a);
  if (normalCam) *normalCam = info.R * (info.C + t * dir).normalized();
  return t > 0.f ? t : 0.f;
}

// Writes the plain depth map, the mask and the normal map of view `index` (photometric).
inline void writeSphereMaps(const Workspace& workspace, std::int32_t index, bool withNormals = true) {
  const Workspace::ViewInfo& info = workspace.views[std::size_t(index)];
  std::vector<float> depth(std::size_t(kWidth * kHeight));
  std::vector<unsigned char> mask(depth.size());
  std::vector<std::uint32_t> normals(depth.size());
  for (int j = 0; j < kHeight; ++j)
    for (int i = 0; i < kWidth; ++i) {
      Eigen::Vector3f n(0, 0, -1);
      const std::size_t p = std::size_t(j * kWidth + i);
      depth[p] = sphereDepth(info, i, j, &n);
      mask[p] = depth[p] > 0.f ? 1 : 0;
      normals[p] = normalToHalfAngles(n);
    }
  writeMapFile(workspace.depthMapPath(index, false), kWidth, kHeight, 4, depth.data());
  writeMapFile(workspace.maskPath(index, false), kWidth, kHeight, 1, mask.data());
  if (withNormals) writeMapFile(workspace.normalMapPath(index, false), kWidth, kHeight, 4, normals.data());
}

// A workspace of `count` ring views (all reference views) with maps written to folder.
inline std::shared_ptr<Workspace> makeSphereWorkspace(const std::string& folder, int count) {
  auto workspace = std::make_shared<Workspace>();
  workspace->imageFolder = folder;
  workspace->workingFolder = folder;
  for (int k = 0; k < count; ++k) {
    workspace->views.push_back(viewLookingAt(ringCentre(k, count), Eigen::Vector3f::Zero(), k));
    workspace->refViews.push_back(k);
  }
  for (int k = 0; k < count; ++k) writeSphereMaps(*workspace, k);
  return workspace;
}

}  // namespace sphereScene

// Rays of a fixed list, or `count` rays of size 0 when the list is empty.
class FakeRaySource : public RayInputSource {
 public:
  explicit FakeRaySource(std::vector<Ray> rays, std::uint64_t count = 0)
      : rays(std::move(rays)), count(this->rays.empty() ? count : this->rays.size()) {}
  std::uint64_t rayCount() const override { return count; }
  Ray ray(std::uint64_t i) const override { return rays.empty() ? Ray{} : rays[std::size_t(i)]; }
  const Box& bounds() const override { return box; }
  const Eigen::Vector3d& offset() const override { return origin; }
  std::uint64_t pointIndex(std::uint64_t i) const override { return i; }
  const HolmvarenPointCloud* pointCloud() const override { return nullptr; }

  std::vector<Ray> rays;
  std::uint64_t count;
  Box box;
  Eigen::Vector3d origin = Eigen::Vector3d::Zero();
};
