#include "nurvo/fusion/MeshExtraction.h"

#include "tests/nurvo/fusion/AnalyticOctree.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <map>
#include <stdexcept>

using namespace analytic;

namespace {

constexpr std::uint8_t kLevel = 5;
const double kFinest = std::ldexp(1.0, -kLevel);
const Eigen::Vector3d kCentre(0.52, 0.49, 0.51);
constexpr double kRadius = 0.3;

struct Method {
  std::uint8_t id;
  const char* name;
};
const Method kSurfaceMethods[] = {{0, "primal contouring"}, {1, "dual contouring"}, {2, "marching tetrahedra"}};

MeshIO::Mesh extract(Octree& o, std::uint8_t method) { return extractMesh(o, Eigen::Vector3f::Zero(), method, 1.0f); }

// Welds the parts by exact position.
MeshIO::Mesh merge(const std::vector<MeshIO::Mesh>& parts) {
  MeshIO::Mesh out;
  std::map<std::array<float, 3>, int> index;
  for (const MeshIO::Mesh& m : parts)
    for (const auto& f : m.faces) {
      std::array<std::int32_t, 3> g;
      for (int k = 0; k < 3; ++k) {
        auto p = m.vertices[f[k]];
        for (float& c : p) c += 0.0f;  // -0 and +0 weld
        auto it = index.emplace(p, static_cast<int>(out.vertices.size())).first;
        if (it->second == static_cast<int>(out.vertices.size())) out.vertices.push_back(p);
        g[k] = it->second;
      }
      out.faces.push_back(g);
    }
  return out;
}

}  // namespace

TEST(MeshExtractionGeometry, SphereIsAClosedSurfaceNearTheTruth) {
  const Field field = sphere(kCentre, kRadius);
  const std::vector<MortonCode> leaves = balancedLeaves(field, kLevel);
  for (const Method& method : kSurfaceMethods) {
    SCOPED_TRACE(method.name);
    Octree o = makePart(leaves, field, kLevel);
    const MeshIO::Mesh m = extract(o, method.id);
    ASSERT_GT(m.faces.size(), 1000u);
    for (const auto& [edge, faces] : edgeUse(m)) ASSERT_EQ(faces, 2) << edge.first << "-" << edge.second;
    EXPECT_EQ(eulerCharacteristic(m), 2);
    double worst = 0;
    for (std::size_t i = 0; i < m.vertices.size(); ++i)
      worst = std::max(worst, std::abs((vertex(m, static_cast<int>(i)) - kCentre).norm() - kRadius));
    EXPECT_LT(worst, 0.5 * kFinest);
    const double truth = 4.0 / 3.0 * M_PI * kRadius * kRadius * kRadius;
    EXPECT_NEAR(signedVolume(m), truth, 0.03 * truth);
  }
}

TEST(MeshExtractionGeometry, BoxAndPlanesStayOnTheirSurfaces) {
  const struct {
    const char* name;
    Field field;
  } cases[] = {{"box", box({0.23, 0.31, 0.27}, {0.71, 0.66, 0.74})}, {"two planes", slab(0.3, 0.62)}};
  for (const auto& c : cases)
    for (const Method& method : kSurfaceMethods) {
      SCOPED_TRACE(std::string(c.name) + ", " + method.name);
      Octree o = makePart(balancedLeaves(c.field, kLevel), c.field, kLevel);
      const MeshIO::Mesh m = extract(o, method.id);
      ASSERT_FALSE(m.faces.empty());
      double worst = 0;
      for (std::size_t i = 0; i < m.vertices.size(); ++i)
        worst = std::max(worst, std::abs(c.field(vertex(m, static_cast<int>(i)))));
      EXPECT_LT(worst, kFinest);
    }
}

TEST(MeshExtractionParts, PartsJoinWithoutGapsAndThreadsAgree) {
  const Field field = sphere(kCentre, kRadius);
  const std::vector<MortonCode> leaves = balancedLeaves(field, kLevel);
  const MortonCode root;
  for (const Method& method : kSurfaceMethods) {
    SCOPED_TRACE(method.name);
    std::vector<MeshIO::Mesh> parts;
    for (std::uint8_t d = 0; d < 8; ++d) {
      const MortonCode part = root.child(d);
      Octree o = makePart(leaves, field, kLevel, part);
      parts.push_back(extract(o, method.id));
      if (method.id != 1) continue;
      // Dual contouring parts end on the faces of their own cell.
      const Eigen::Vector3f lo = part.pointInCell(Eigen::Vector3f::Zero()), hi = part.pointInCell(Eigen::Vector3f::Ones());
      for (const auto& [edge, faces] : edgeUse(parts.back())) {
        if (faces == 2) continue;
        for (int v : {edge.first, edge.second}) {
          const Eigen::Vector3f p = vertex(parts.back(), v).cast<float>();
          const bool onFace = ((p - lo).cwiseAbs().minCoeff() < 1e-6f) || ((p - hi).cwiseAbs().minCoeff() < 1e-6f);
          EXPECT_TRUE(onFace) << "part " << int(d) << " open at " << p.transpose();
        }
      }
    }
    if (method.id == 1) continue;
    const MeshIO::Mesh merged = merge(parts);
    for (const auto& [edge, faces] : edgeUse(merged)) EXPECT_EQ(faces, 2) << vertex(merged, edge.first).transpose() << " - " << vertex(merged, edge.second).transpose();
    EXPECT_EQ(eulerCharacteristic(merged), 2);
  }
}

TEST(MeshExtractionParts, OneAndEightThreadsGiveTheSameTriangles) {
  const Field field = sphere(kCentre, kRadius);
  const std::vector<MortonCode> leaves = balancedLeaves(field, kLevel);
  for (const std::uint8_t method : {0, 1, 2, 10, 11}) {
    SCOPED_TRACE(int(method));
    std::vector<PositionTriple> runs[2];
    for (int r = 0; r < 2; ++r) {
      tbb::global_control threads(tbb::global_control::max_allowed_parallelism, r == 0 ? 1 : 8);
      Octree o = makePart(leaves, field, kLevel, MortonCode().child(3));
      runs[r] = triangleSet(extract(o, method));
    }
    EXPECT_FALSE(runs[0].empty());
    EXPECT_TRUE(runs[0] == runs[1]);
  }
}

TEST(MeshExtractionDispatch, RefusesUnknownMethods) {
  Octree o = makePart(balancedLeaves(sphere(kCentre, kRadius), 3), sphere(kCentre, kRadius), 3);
  for (int method : {3, 4, 5, 6, 7, 8, 9, 12, 255}) {
    try {
      extract(o, static_cast<std::uint8_t>(method));
      ADD_FAILURE() << method << " accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Bad mesh extraction enum provided.");
    }
  }
}
