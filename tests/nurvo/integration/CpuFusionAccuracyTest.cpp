// End to end on the host road: exact (and noisy) depth maps of scenes with known surfaces, the
// whole coarse-to-fine run with the CPU treetop solver, primal contouring, and the merged mesh
// against the truth in finest voxels.
#include "nurvo/integration/CpuTreetopSolver.h"
#include "tests/common/TestHelpers.h"
#include "tests/nurvo/fusion/AnalyticOctree.h"
#include "tests/nurvo/fusion/FusionRunFixture.h"
#include "tests/nurvo/fusion/SphereWorkspace.h"
#include "tools/synthetic/Presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <random>

namespace {

using namespace fusionRun;

// Camera-frame depth along pixel (i, j) of a view and the camera-frame normal there; 0 for none.
using DepthOf = std::function<float(const Workspace::ViewInfo&, int, int, Eigen::Vector3f&)>;

// The view of sphereScene::viewLookingAt with its maps `scale` times as wide and high (same
// field of view).
Workspace::ViewInfo scaledView(const Eigen::Vector3f& centre, const Eigen::Vector3f& target, int index, int scale) {
  Workspace::ViewInfo info = sphereScene::viewLookingAt(centre, target, index);
  info.width *= scale;
  info.height *= scale;
  for (int r = 0; r < 2; ++r) {
    info.K(r, r) *= float(scale);
    info.K(r, 2) = (info.K(r, 2) + 0.5f) * float(scale) - 0.5f;
  }
  return info;
}

// A workspace of the given views whose depth, mask and normal maps come from depthOf, with
// Gaussian noise of sigma (scene units) added to every depth (seeded per view).
std::shared_ptr<Workspace> exactWorkspace(const std::string& folder, std::vector<Workspace::ViewInfo> views,
                                          const DepthOf& depthOf, float sigma) {
  auto workspace = std::make_shared<Workspace>();
  workspace->imageFolder = workspace->workingFolder = folder;
  workspace->views = std::move(views);
  for (std::size_t k = 0; k < workspace->views.size(); ++k) {
    workspace->refViews.push_back(std::int32_t(k));
    const Workspace::ViewInfo& info = workspace->views[k];
    std::mt19937 random(std::uint32_t(1000 + k));
    std::normal_distribution<float> noise(0.f, sigma > 0.f ? sigma : 1.f);
    const std::size_t n = std::size_t(info.width) * std::size_t(info.height);
    std::vector<float> depth(n);
    std::vector<unsigned char> mask(n);
    std::vector<std::uint32_t> normals(n);
    for (int j = 0; j < info.height; ++j)
      for (int i = 0; i < info.width; ++i) {
        const std::size_t p = std::size_t(j) * std::size_t(info.width) + std::size_t(i);
        Eigen::Vector3f normal(0, 0, -1);
        float d = depthOf(info, i, j, normal);
        if (d > 0.f && sigma > 0.f) d = std::max(d + noise(random), 1e-3f);
        depth[p] = d;
        mask[p] = d > 0.f ? 1 : 0;
        normals[p] = normalToHalfAngles(normal);
      }
    writeMapFile(workspace->depthMapPath(std::int32_t(k), false), info.width, info.height, 4, depth.data());
    writeMapFile(workspace->maskPath(std::int32_t(k), false), info.width, info.height, 1, mask.data());
    writeMapFile(workspace->normalMapPath(std::int32_t(k), false), info.width, info.height, 4, normals.data());
  }
  return workspace;
}

// The unit sphere seen from `count` directions spread evenly over the sphere of radius 4
// (a Fibonacci lattice), so every side is seen alike.
std::shared_ptr<Workspace> sphereWorkspace(const std::string& folder, int count, int scale, float sigma) {
  std::vector<Workspace::ViewInfo> views;
  for (int k = 0; k < count; ++k) {
    const float z = 1.f - 2.f * (float(k) + 0.5f) / float(count);
    const float a = float(k) * float(M_PI) * (3.f - std::sqrt(5.f));
    const float s = std::sqrt(1.f - z * z);
    views.push_back(scaledView(4.f * Eigen::Vector3f(s * std::cos(a), s * std::sin(a), z), Eigen::Vector3f::Zero(), k,
                               scale));
  }
  return exactWorkspace(
      folder, std::move(views),
      [](const Workspace::ViewInfo& info, int i, int j, Eigen::Vector3f& n) { return sphereScene::sphereDepth(info, i, j, &n); },
      sigma);
}

// The synthetic generator's plane with a box (z = 0 and the block at the origin), ray-cast by
// the generator itself; the plane is kept within `reach` of the origin in x and y.
struct PlaneAndBox {
  synthetic::World world = synthetic::planeWithBox();
  synthetic::Box box = world.boxes.at(0);
  double reach = 3.0;

  // Distance of p to the surface of the union of the half space z < 0 and the block: exact
  // outside the union, and below the truth's distance nowhere that matters here.
  double distance(const Eigen::Vector3d& p) const {
    const Eigen::Vector3d c = (box.min + box.max) / 2, h = (box.max - box.min) / 2;
    const Eigen::Vector3d q = (p - c).cwiseAbs() - h;
    const double block = q.cwiseMax(0.0).norm() + std::min(q.maxCoeff(), 0.0);
    return std::abs(std::min(p.z(), block));
  }

  float depth(const Workspace::ViewInfo& info, int i, int j, Eigen::Vector3f& normalCam) const {
    const Eigen::Vector3d dir =
        (info.R.transpose() * (info.K.inverse() * Eigen::Vector3f(float(i), float(j), 1.f))).cast<double>();
    synthetic::Ray ray;
    ray.origin = info.C.cast<double>();
    ray.direction = dir.normalized();
    double along = 0.0;
    if (!world.intersect(ray, 100.0, along)) return 0.f;
    const Eigen::Vector3d p = ray.origin + along * ray.direction;
    if (std::abs(p.x()) > reach || std::abs(p.y()) > reach) return 0.f;
    // The face the point lies on: the plane, or the nearest face of the block.
    Eigen::Vector3d n = Eigen::Vector3d::UnitZ();
    double best = std::abs(p.z());
    for (int a = 0; a < 3; ++a)
      for (const int side : {-1, 1}) {
        if (a == 2 && side < 0) continue;
        const double face = side < 0 ? box.min[a] : box.max[a];
        Eigen::Vector3d q = p;
        q[a] = face;
        const Eigen::Vector3d inside = q.cwiseMax(box.min).cwiseMin(box.max);
        const double d = (q - inside).norm() + std::abs(p[a] - face);
        if (d < best) {
          best = d;
          n = Eigen::Vector3d::Zero();
          n[a] = side;
        }
      }
    normalCam = info.R * n.cast<float>();
    return float(along / dir.norm());
  }

  // A ring of oblique views and one from straight above.
  std::shared_ptr<Workspace> workspace(const std::string& folder, int count, int scale, float sigma) const {
    std::vector<Workspace::ViewInfo> views;
    for (int k = 0; k <= count; ++k) {
      const float a = 2.f * float(M_PI) * float(k) / float(count);
      const Eigen::Vector3f centre = k == count ? Eigen::Vector3f(0.05f, 0.05f, 3.2f)
                                                : Eigen::Vector3f(2.4f * std::cos(a), 2.4f * std::sin(a), 2.2f);
      views.push_back(scaledView(centre, Eigen::Vector3f(0.f, 0.f, 0.2f), k, scale));
    }
    return exactWorkspace(
        folder, std::move(views),
        [this](const Workspace::ViewInfo& info, int i, int j, Eigen::Vector3f& n) { return depth(info, i, j, n); }, sigma);
  }
};

// One host run over a workspace: primal contouring, several treetops, no early stop (so the
// result does not depend on the thread count).
struct HostRun {
  korvenda::test::TempDir views, work;
  std::unique_ptr<AdaptiveMeshFusion<OptimizationMethod::TGV, false>> fusion;

  HostRun(const std::function<std::shared_ptr<Workspace>(const std::string&)>& scene, const Eigen::Vector3f& lo,
          const Eigen::Vector3f& hi) {
    fusion = std::make_unique<AdaptiveMeshFusion<OptimizationMethod::TGV, false>>(scene(views.path().toStdString()),
                                                                                  work.path().toStdString());
    AdaptiveMeshFusionOptions& o = fusion->options;  // no device listed: the host road
    o.bbox_min = lo;
    o.bbox_max = hi;
    o.max_voxels_in_memory = 60000;
    o.ctf_levels = 2;
    o.iterations = 150;
    o.tgv_tolerance = 0;
    o.mesh_extraction_method = 0;
    fusion->solver = std::make_shared<CpuTreetopSolver>();
  }
  float finestEdge() const { return fusionRun::finestEdge(*fusion); }
  MeshIO::Mesh run() { return walkAndExport(*fusion); }
};

struct Quantiles {
  double median = 0, p90 = 0, p99 = 0, max = 0;
};

// The quantiles of errors (ascending order not needed); printed under name for the record.
Quantiles quantiles(std::vector<double> e, const std::string& name) {
  if (e.empty()) return {};
  std::sort(e.begin(), e.end());
  const auto at = [&](double q) { return e[std::min(e.size() - 1, std::size_t(q * double(e.size())))]; };
  const Quantiles q{at(0.5), at(0.9), at(0.99), e.back()};
  std::cout << name << ": " << e.size() << " vertices, error in finest voxels median " << q.median << " p90 " << q.p90
            << " p99 " << q.p99 << " max " << q.max << std::endl;
  return q;
}

// Edges used by one face, and by more than two.
std::pair<std::vector<std::pair<int, int>>, std::size_t> openAndNonManifoldEdges(const MeshIO::Mesh& m) {
  std::vector<std::pair<int, int>> open;
  std::size_t more = 0;
  for (const auto& [edge, uses] : analytic::edgeUse(m)) {
    if (uses == 1) open.push_back(edge);
    more += uses > 2;
  }
  return {open, more};
}

// Primal contouring puts one vertex in each corner cell, so a cell that two sheets of the surface
// pass through joins them at an edge of four faces. Noisy maps leave such cells here and there
// (measured: none on these scenes, two on the sphere seen from 40 views, the same when the whole
// octree is contoured as one part from the same values); exact maps leave none.
struct NoiseCase {
  const char* name;
  float sigma;              // depth noise, finest voxels
  double median, p90;       // bounds of the error quantiles, finest voxels
  double max;               // every vertex (the sphere), or every vertex away from the block's edges
  double maxNearEdges;      // the block only: vertices within four voxels of its edges
  std::size_t nonManifold;  // edges of more than two faces
};

// 24 views of 128 x 96 pixels spread over all sides of the unit sphere; the finest voxel (3/128)
// is about one pixel's footprint. Exact maps give every vertex within half a finest voxel, depth
// noise of half a voxel every vertex within one; the mesh is closed and of genus 0.
TEST(CpuFusionAccuracyTest, SphereFromFineMaps) {
  const float finest = 3.f / 128.f;
  for (const NoiseCase& c : {NoiseCase{"sphere, exact maps", 0.f, 0.1, 0.2, 0.5, 0, 0},
                             NoiseCase{"sphere, noise of half a voxel", 0.5f, 0.15, 0.3, 1.0, 0, 4}}) {
    SCOPED_TRACE(c.name);
    HostRun run([&](const std::string& f) { return sphereWorkspace(f, 24, 4, c.sigma * finest); },
                Eigen::Vector3f::Constant(-1.5f), Eigen::Vector3f::Constant(1.5f));
    const MeshIO::Mesh mesh = run.run();
    ASSERT_EQ(run.finestEdge(), finest) << "the noise is given in finest voxels";
    ASSERT_GE(run.fusion->treetops.size(), 4u);
    ASSERT_GT(mesh.faces.size(), 30000u);
    std::vector<double> e;
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
      e.push_back(std::abs(analytic::vertex(mesh, std::int32_t(v)).norm() - 1.0) / finest);
    const Quantiles q = quantiles(e, c.name);
    EXPECT_LE(q.median, c.median);
    EXPECT_LE(q.p90, c.p90);
    EXPECT_LE(q.max, c.max);
    const auto [open, nonManifold] = openAndNonManifoldEdges(mesh);
    EXPECT_TRUE(open.empty()) << open.size() << " open edges";
    EXPECT_LE(nonManifold, c.nonManifold);
    EXPECT_EQ(analytic::eulerCharacteristic(mesh), 2);
  }
}

// The synthetic generator's plane with a box from a ring of 16 oblique views and one from above,
// 128 x 96 pixels. TGV rounds the block's sharp edges: vertices within four finest voxels of an
// edge stray up to about 0.9 voxel even from exact maps (0.95 with noise; held to 1 and 1.25),
// every other vertex stays within half a voxel (one with depth noise of half a voxel). The plane runs through the scene box, so the
// mesh is a disc whose rim lies on the box's side walls.
TEST(CpuFusionAccuracyTest, PlaneAndBoxFromFineMaps) {
  const PlaneAndBox scene;
  const Eigen::Vector3f lo(-1.5f, -1.5f, -1.f), hi(1.5f, 1.5f, 2.f);
  const float finest = 3.f / 128.f;
  // Distance to the nearest of the block's twelve edges.
  const auto edgeDistance = [&](const Eigen::Vector3d& p) {
    double best = 1e30;
    for (int a = 0; a < 3; ++a)
      for (const int corner : {0, 1, 2, 3}) {
        const int b = (a + 1) % 3, c = (a + 2) % 3;
        Eigen::Vector3d q;
        q[a] = std::clamp(p[a], scene.box.min[a], scene.box.max[a]);
        q[b] = corner & 1 ? scene.box.max[b] : scene.box.min[b];
        q[c] = corner & 2 ? scene.box.max[c] : scene.box.min[c];
        best = std::min(best, (p - q).norm());
      }
    return best;
  };
  for (const NoiseCase& c : {NoiseCase{"plane and box, exact maps", 0.f, 0.1, 0.2, 0.5, 1.0, 0},
                             NoiseCase{"plane and box, noise of half a voxel", 0.5f, 0.15, 0.3, 1.0, 1.25, 4}}) {
    SCOPED_TRACE(c.name);
    HostRun run([&](const std::string& f) { return scene.workspace(f, 16, 4, c.sigma * finest); }, lo, hi);
    const MeshIO::Mesh mesh = run.run();
    ASSERT_EQ(run.finestEdge(), finest) << "the noise is given in finest voxels";
    ASSERT_GE(run.fusion->treetops.size(), 4u);
    ASSERT_GT(mesh.faces.size(), 20000u);
    std::vector<double> away, near, all;
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
      const Eigen::Vector3d p = analytic::vertex(mesh, std::int32_t(v));
      const double e = scene.distance(p) / finest;
      all.push_back(e);
      (edgeDistance(p) > 4.0 * finest ? away : near).push_back(e);
    }
    const Quantiles q = quantiles(all, c.name), qAway = quantiles(away, "  away from the edges"),
                    qNear = quantiles(near, "  near the edges");
    EXPECT_LE(q.median, c.median);
    EXPECT_LE(q.p90, c.p90);
    EXPECT_LE(qAway.max, c.max);
    EXPECT_LE(qNear.max, c.maxNearEdges);
    ASSERT_GT(near.size(), 1000u) << "the block's edges are in the mesh";
    const auto [open, nonManifold] = openAndNonManifoldEdges(mesh);
    EXPECT_LE(nonManifold, c.nonManifold);
    EXPECT_EQ(analytic::eulerCharacteristic(mesh), 1);
    for (const auto& [a, b] : open)
      for (const int v : {a, b}) {
        const Eigen::Vector3d p = analytic::vertex(mesh, v);
        ASSERT_GE(std::max(std::abs(p.x()), std::abs(p.y())), 1.5 - 2.0 * finest) << "an open edge inside the scene box";
      }
  }
}

}  // namespace
