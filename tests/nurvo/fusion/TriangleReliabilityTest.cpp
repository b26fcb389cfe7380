#include "nurvo/fusion/TriangleReliability.h"

#include "nurvo/fusion/MeshIO.h"
#include "nurvo/fusion/MeshRayReliabilityIndex.h"
#include "tests/nurvo/fusion/SphereWorkspace.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(TriangleReliabilityTest, VoteWeight) {
  struct Case {
    float x, d, weight;
  };
  const Case cases[] = {{-2.f, 1.f, 0.f}, {-1.f, 1.f, 1.f},  {1.f, 1.f, 1.f},    {3.f, 1.f, -1.f},
                        {2.5f, 1.f, -0.5f}, {-1.5f, 1.f, 0.5f}, {-3.f, 1.f, 0.f}, {9.f, 1.f, -1.f},
                        {0.f, 0.f, 0.f},   {-5.f, 0.f, 0.f},  {5.f, -1.f, 0.f}};
  for (const Case& c : cases) EXPECT_EQ(reliabilityVoteWeight(c.x, c.d), c.weight) << c.x << " " << c.d;
}

// Two triangles tiling the square [-2, 2]^2 at height z, facing +z (or -z when flipped), plus
// `fill` small triangles far off that make the index split its cube.
MeshIO::Mesh plate(float z, bool flipped, int fill = 0) {
  MeshIO::Mesh m;
  m.vertices = {{-2, -2, z}, {2, -2, z}, {2, 2, z}, {-2, 2, z}};
  m.faces = {{0, 1, 2}, {0, 2, 3}};
  if (flipped)
    for (auto& f : m.faces) std::swap(f[1], f[2]);
  for (int k = 0; k < fill; ++k) {
    const std::int32_t first = std::int32_t(m.vertices.size());
    const float x = 1.5f + 0.01f * float(k);
    m.vertices.push_back({x, 1.5f, z + 1.f});
    m.vertices.push_back({x + 0.005f, 1.5f, z + 1.f});
    m.vertices.push_back({x, 1.505f, z + 1.f});
    m.faces.push_back({first, first + 1, first + 2});
  }
  return m;
}

std::vector<float> scoresOf(const MeshIO::Mesh& mesh, const std::vector<Ray>& rays,
                            std::vector<float> scores = {}) {
  const MeshRayReliabilityIndex index(mesh, MeshRayReliabilityIndex::Options{});
  const AdaptiveOctreeRaytracer<int> tracer(index.octree, index.origin, index.cube_size);
  FakeRaySource source(rays);
  accumulateTriangleReliabilityFromRays(index, mesh, tracer, source, RayVoteFactors{6.f, 3.f, true}, scores);
  return scores;
}

TEST(TriangleReliabilityTest, RayVotesForTriangles) {
  // Size 0.01 with factors 6 and 3: d = 0.18. The plate lies at z = 0, the sensor at z = 10.
  const float d = 0.18f;
  const MeshIO::Mesh mesh = plate(0.f, false);
  auto ray = [](float x, float y, float pointZ, float size = 0.01f) {
    return Ray{{x, y, 10.f}, {x, y, pointZ}, size};
  };
  struct Case {
    const char* name;
    float pointZ;
    float score;
  };
  const Case cases[] = {
      {"hit at the point", 0.f, 1.f},
      {"5d in front of the point", -5 * d, -1.f},
      {"1.5d behind the point", 1.5f * d, 0.5f},
      {"2.5d behind: beyond the segment", 2.5f * d, 0.f},
  };
  for (const Case& c : cases) {
    const std::vector<float> s = scoresOf(mesh, {ray(0.5f, -1.f, c.pointZ)});
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(s[0], c.score, 1e-4) << c.name;
    EXPECT_EQ(s[1], 0.f) << c.name;
  }
  EXPECT_EQ(scoresOf(plate(0.f, true), {ray(0.5f, -1.f, 0.f)}), (std::vector<float>{0.f, 0.f})) << "back face";
  EXPECT_EQ(scoresOf(mesh, {ray(0.5f, -1.f, 0.f, 0.f), Ray{{1, 1, 1}, {1, 1, 1}, 0.01f}}),
            (std::vector<float>{0.f, 0.f}))
      << "zero size, zero length";
  EXPECT_FALSE(reliabilityRaySegment(Ray{{1, 1, 1}, {1, 1, 1}, 0.01f}, RayVoteFactors{}));
  const auto segment = reliabilityRaySegment(ray(0.f, 0.f, 0.f), RayVoteFactors{6.f, 3.f, true});
  ASSERT_TRUE(segment);
  EXPECT_NEAR(segment->end.z(), -2 * d, 1e-5);
  EXPECT_NEAR(segment->length, 10.f + 2 * d, 1e-5);

  const std::vector<float> first = scoresOf(mesh, {ray(0.5f, -1.f, 0.f)});
  EXPECT_EQ(scoresOf(mesh, {ray(0.5f, -1.f, 0.f)}, first), (std::vector<float>{2.f, 0.f})) << "a second call adds";
}

TEST(TriangleReliabilityTest, ATriangleInSeveralLeavesCountsOncePerRay) {
  const MeshIO::Mesh mesh = plate(0.f, false, 40);
  const MeshRayReliabilityIndex index(mesh, MeshRayReliabilityIndex::Options{});
  int leavesWithPlate = 0;
  for (const auto& list : index.cell_triangles) leavesWithPlate += !list.empty() && list[0] == 0;
  ASSERT_GT(leavesWithPlate, 4) << "the plate must lie in several leaves";
  // Along a cell boundary of the split cube and through the plate's diagonal corner region.
  std::vector<Ray> rays;
  for (int k = 0; k < 10; ++k) {
    const float x = -1.9f + 0.35f * float(k);
    rays.push_back(Ray{{x, x - 0.05f, 10.f}, {x, x - 0.05f, 0.f}, 0.01f});
  }
  const std::vector<float> s = scoresOf(mesh, rays);
  EXPECT_NEAR(s[0], 10.f, 1e-4);
  for (std::size_t k = 2; k < s.size(); ++k) EXPECT_EQ(s[k], 0.f);
}

TEST(TriangleReliabilityTest, AngleWeightedTransfer) {
  MeshIO::Mesh m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {5, 5, 5}};
  m.faces = {{0, 1, 2}};
  std::vector<float> values = {1.f, 1.f, 1.f, 1.f, 7.f};
  addAngleWeightedTriangleValues(m, {0.5f}, values);
  EXPECT_EQ(values, (std::vector<float>{1.5f, 1.5f, 1.5f, 1.f, 7.f})) << "right isosceles: whole value";
  // Two mirrored triangles around vertex 0 with equal corner angles and opposite scores.
  m.faces = {{0, 1, 2}, {0, 2, 3}};
  std::vector<float> fresh;
  addAngleWeightedTriangleValues(m, {1.f, -1.f}, fresh);
  ASSERT_EQ(fresh.size(), 5u);
  EXPECT_NEAR(fresh[0], 0.f, 1e-6);
  EXPECT_EQ(fresh[1], 1.f);
  EXPECT_EQ(fresh[4], 0.f) << "isolated vertex";
  std::vector<float> unchanged = {3.f};
  addAngleWeightedTriangleValues(m, {1.f}, unchanged);
  EXPECT_EQ(unchanged, (std::vector<float>{3.f})) << "value count differs from the face count";
  EXPECT_NEAR(triangleCornerAngle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), M_PI / 2, 1e-6);
  EXPECT_NEAR(triangleCornerAngle({0, 0, 0}, {0, 0, 0}, {0, 1, 0}), M_PI / 2, 1e-6) << "zero edge: acos 0";
}

}  // namespace
