// The reliability pass of a fused mesh: a closed sphere mesh against exact depth maps of a
// sphere and against simulated laser rays.
#include "nurvo/fusion/MeshReliability.h"

#include "nurvo/fusion/AdaptiveMeshFusion.h"
#include "nurvo/fusion/MeshIO.h"
#include "nurvo/fusion/MeshRayReliabilityIndex.h"
#include "nurvo/fusion/TriangleReliability.h"
#include "tests/common/TestHelpers.h"
#include "tests/nurvo/fusion/SphereWorkspace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// A unit icosphere: the icosahedron split `levels` times, outward winding.
MeshIO::Mesh icosphere(int levels) {
  const float t = (1.f + std::sqrt(5.f)) / 2.f;
  std::vector<Eigen::Vector3f> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                    {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  std::vector<std::array<std::int32_t, 3>> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                                {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                                {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                                {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  for (auto& p : v) p.normalize();
  for (int l = 0; l < levels; ++l) {
    std::map<std::pair<int, int>, int> mid;
    auto middle = [&](int a, int b) {
      const auto key = std::minmax(a, b);
      auto it = mid.find(key);
      if (it != mid.end()) return it->second;
      v.push_back((v[std::size_t(a)] + v[std::size_t(b)]).normalized());
      return mid[key] = int(v.size() - 1);
    };
    std::vector<std::array<std::int32_t, 3>> next;
    for (const auto& tri : f) {
      const int a = middle(tri[0], tri[1]), b = middle(tri[1], tri[2]), c = middle(tri[2], tri[0]);
      next.push_back({tri[0], a, c});
      next.push_back({tri[1], b, a});
      next.push_back({tri[2], c, b});
      next.push_back({a, b, c});
    }
    f = next;
  }
  MeshIO::Mesh m;
  for (const auto& p : v) m.vertices.push_back({p.x(), p.y(), p.z()});
  m.faces = f;
  return m;
}

Eigen::Vector3f at(const MeshIO::Mesh& m, std::size_t i) { return Eigen::Vector3f(m.vertices[i].data()); }

class MeshReliabilityTest : public testing::Test {
 protected:
  void SetUp() override { workspace = sphereScene::makeSphereWorkspace(dir.path().toStdString(), 24); }

  std::unique_ptr<AdaptiveMeshFusion<OptimizationMethod::TGV, true>> fusion(
      std::vector<std::shared_ptr<MeshFusionInputSource>> sources, bool pyramids) {
    auto f = std::make_unique<AdaptiveMeshFusion<OptimizationMethod::TGV, true>>(sources, dir.path().toStdString());
    f->options.mipmaps = pyramids ? 1 : 0;
    f->options.filtered_voting = 0;
    return f;
  }
  // Views whose direction to the vertex meets its normal (the unit position) within 60 degrees.
  int viewsWithin60(const Eigen::Vector3f& p) const {
    int n = 0;
    for (const auto& info : workspace->views) n += (info.C - p).normalized().dot(p.normalized()) >= 0.5f;
    return n;
  }

  korvenda::test::TempDir dir;
  std::shared_ptr<Workspace> workspace;
};

TEST_F(MeshReliabilityTest, EveryViewSeeingAVertexConfirmsIt) {
  const MeshIO::Mesh sphere = icosphere(3);
  for (bool pyramids : {false, true}) {
    MeshIO::Mesh mesh = sphere;
    fusion({workspace}, pyramids)->meshReliabilityCalc(mesh);
    ASSERT_TRUE(mesh.reliability);
    ASSERT_EQ(mesh.reliability->size(), mesh.vertices.size());
    int checked = 0;
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
      const int expected = viewsWithin60(at(mesh, i));
      EXPECT_GE((*mesh.reliability)[i], float(expected) - 1e-3f) << "vertex " << i << " pyramids " << pyramids;
      EXPECT_LE((*mesh.reliability)[i], 24.f);
      checked += expected > 0;
    }
    EXPECT_GT(checked, int(mesh.vertices.size()) / 2);
  }
}

TEST_F(MeshReliabilityTest, OneViewAgainstMovedVertices) {
  workspace->refViews = {0};
  const Eigen::Vector3f centre = workspace->views[0].C;
  // Fine enough for footprints below 0.75 pixel: the sampler interpolates bilinearly.
  MeshIO::Mesh mesh = icosphere(4);
  std::size_t facing = 0;
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i)
    if ((centre - at(mesh, i)).normalized().dot(at(mesh, i)) > (centre - at(mesh, facing)).normalized().dot(at(mesh, facing)))
      facing = i;
  const Eigen::Vector3f p = at(mesh, facing);
  const float range = (p - centre).norm();
  const float s = range / 30.f * 0.5f * 6.f * 3.f;
  struct Case {
    float shift;  // along the ray, away from the camera
    float vote;
  };
  for (const Case& c : {Case{0.f, 1.f}, Case{-2.5f * s, -0.5f}, Case{1.5f * s, 0.5f}}) {
    const Eigen::Vector3f moved = centre + (p - centre) * ((range + c.shift) / range);
    mesh.vertices[facing] = {moved.x(), moved.y(), moved.z()};
    mesh.reliability = std::vector<float>(mesh.vertices.size(), 5.f);
    fusion({workspace}, false)->meshReliabilityCalc(mesh);
    // Moving the vertex stretches its faces, so its footprint (and the curvature the sampler
    // averages over) grows: the sampled range is off by a few hundredths of s.
    EXPECT_NEAR((*mesh.reliability)[facing], c.vote, 0.07) << c.shift / s;
  }
}

TEST_F(MeshReliabilityTest, NoViewsAndNoRaysGiveZero) {
  MeshIO::Mesh mesh = icosphere(1);
  mesh.reliability = std::vector<float>(mesh.vertices.size(), 3.f);
  fusion({std::make_shared<FakeRaySource>(std::vector<Ray>{}, 0)}, true)->meshReliabilityCalc(mesh);
  EXPECT_EQ(*mesh.reliability, std::vector<float>(mesh.vertices.size(), 0.f)) << "earlier values replaced";
}

TEST_F(MeshReliabilityTest, ASimulatedScanAddsAngleWeightedTriangleScores) {
  const MeshIO::Mesh sphere = icosphere(3);
  // A sensor above the sphere measures the centroid of every triangle it faces.
  const Eigen::Vector3f sensor(0.3f, -0.2f, 5.f);
  std::vector<Ray> rays;
  for (const auto& f : sphere.faces) {
    const Eigen::Vector3f c = (at(sphere, std::size_t(f[0])) + at(sphere, std::size_t(f[1])) + at(sphere, std::size_t(f[2]))) / 3.f;
    if ((sensor - c).dot(c) > 0.2f) rays.push_back(Ray{sensor, c, 0.001f});
  }
  auto scan = std::make_shared<FakeRaySource>(rays);
  MeshIO::Mesh viewsOnly = sphere, both = sphere;
  fusion({workspace}, false)->meshReliabilityCalc(viewsOnly);
  fusion({workspace, scan}, false)->meshReliabilityCalc(both);

  const MeshRayReliabilityIndex index(sphere, MeshRayReliabilityIndex::Options{});
  const AdaptiveOctreeRaytracer<int> tracer(index.octree, index.origin, index.cube_size);
  std::vector<float> scores;
  accumulateTriangleReliabilityFromRays(index, sphere, tracer, *scan, RayVoteFactors{}, scores);
  std::vector<float> rayPart;
  addAngleWeightedTriangleValues(sphere, scores, rayPart);
  int confirmed = 0;
  for (std::size_t i = 0; i < sphere.vertices.size(); ++i) {
    EXPECT_NEAR((*both.reliability)[i], (*viewsOnly.reliability)[i] + rayPart[i], 1e-4) << i;
    confirmed += rayPart[i] > 0.99f;
  }
  int hit = 0;
  for (float score : scores) hit += score > 0.99f;
  EXPECT_GE(hit, int(rays.size()) * 9 / 10) << "each measured triangle confirmed by its ray";
  EXPECT_GT(confirmed, 20);
}

TEST(MeshReliabilityRadiiTest, FootprintRadius) {
  MeshIO::Mesh m;
  m.vertices = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {9, 9, 9}};
  m.faces = {{0, 1, 2}};
  const std::vector<float> r = vertexFootprintRadii(m);
  EXPECT_NEAR(r[0], std::sqrt(3.0 / (3 * M_PI)), 1e-6);
  EXPECT_EQ(r[3], 0.f);
}

}  // namespace
