#include "nurvo/fusion/MeshRayReliabilityIndex.h"

#include "nurvo/fusion/MeshIO.h"
#include "tests/nurvo/fusion/OctreeBruteForce.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

namespace {

using Options = MeshRayReliabilityIndex::Options;

MeshIO::Mesh triangles(const std::vector<std::array<float, 9>>& list) {
  MeshIO::Mesh m;
  for (const auto& t : list) {
    const std::int32_t first = std::int32_t(m.vertices.size());
    for (int c = 0; c < 3; ++c) m.vertices.push_back({t[3 * c], t[3 * c + 1], t[3 * c + 2]});
    m.faces.push_back({first, first + 1, first + 2});
  }
  return m;
}

// A small triangle with its first corner at p.
std::array<float, 9> smallTriangle(float x, float y, float z, float s) { return {x, y, z, x + s, y, z, x, y + s, z}; }

// Checks the index's invariants: a complete balanced tiling in key order, empty neighbour slots,
// value 0, and in every leaf exactly the triangles whose box meets its closed cell.
void expectConsistent(const MeshRayReliabilityIndex& index, const MeshIO::Mesh& mesh) {
  const auto& nodes = index.octree.voxels;
  ASSERT_EQ(index.octree.setASize, nodes.size());
  ASSERT_EQ(index.cell_triangles.size(), nodes.size());
  std::vector<MortonCode> keys;
  for (const auto& n : nodes) {
    keys.push_back(n.key);
    EXPECT_EQ(n.value, 0);
    for (const auto& face : n.neighbors)
      for (std::uint32_t slot : face) EXPECT_EQ(slot, VoxelCell::emptySlot);
  }
  EXPECT_EQ(octreeBruteForce::tilingFault(keys), "");
  EXPECT_EQ(octreeBruteForce::balanceFault(keys, 2), "");
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    const auto c = nodes[n].key.coordinates();
    const float cells = static_cast<float>(std::uint64_t(1) << nodes[n].key.level);
    const float h = 0.5f / cells;
    std::vector<std::uint32_t> expected;
    for (std::size_t t = 0; t < mesh.faces.size(); ++t) {
      bool meets = true;
      for (int a = 0; a < 3; ++a) {
        const float centre = (static_cast<float>(c[a]) + 0.5f) / cells;
        const float lo = (centre - h) * index.cube_size + index.origin[a];
        const float hi = (centre + h) * index.cube_size + index.origin[a];
        float bmin = mesh.vertices[std::size_t(mesh.faces[t][0])][a], bmax = bmin;
        for (int k = 1; k < 3; ++k) {
          bmin = std::min(bmin, mesh.vertices[std::size_t(mesh.faces[t][k])][a]);
          bmax = std::max(bmax, mesh.vertices[std::size_t(mesh.faces[t][k])][a]);
        }
        meets = meets && hi >= bmin && bmax >= lo;
      }
      if (meets) expected.push_back(std::uint32_t(t));
    }
    ASSERT_EQ(index.cell_triangles[n], expected) << "node " << n << " " << nodes[n].key;
  }
}

TEST(MeshRayReliabilityIndexTest, RootCubeAndSmallMeshes) {
  MeshIO::Mesh noFaces;
  noFaces.vertices = {{1, 2, 3}};
  const MeshRayReliabilityIndex empty(noFaces, Options{});
  EXPECT_TRUE(empty.octree.voxels.empty());
  EXPECT_EQ(empty.cube_size, 1.0f);
  EXPECT_EQ(empty.origin, Eigen::Vector3f::Zero());
  EXPECT_TRUE(MeshRayReliabilityIndex(MeshIO::Mesh{}, Options{}).cell_triangles.empty());

  const MeshRayReliabilityIndex one(triangles({{0, 0, 0, 1, 0, 0, 0, 1, 0}}), Options{});
  EXPECT_EQ(one.cube_size, 2.0f);
  EXPECT_EQ(one.origin, Eigen::Vector3f::Constant(-0.01f));
  ASSERT_EQ(one.octree.voxels.size(), 1u);
  EXPECT_EQ(one.octree.voxels[0].key.level, 0);

  std::vector<std::array<float, 9>> eight;
  for (int k = 0; k < 8; ++k) eight.push_back(smallTriangle(0.1f * k, 0.f, 0.f, 0.05f));
  const MeshRayReliabilityIndex root(triangles(eight), Options{});
  ASSERT_EQ(root.octree.voxels.size(), 1u);
  EXPECT_EQ(root.cell_triangles[0], (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));

  MeshIO::Mesh widened = triangles({{0, 0, 0, 1, 0, 0, 0, 1, 0}});
  widened.vertices.push_back({5, 0, 0});
  EXPECT_EQ(MeshRayReliabilityIndex(widened, Options{}).cube_size, 8.0f) << "unused vertices widen the cube";
}

int deepestLevel(const MeshRayReliabilityIndex& index) {
  int deepest = 0;
  for (const auto& n : index.octree.voxels) deepest = std::max(deepest, int(n.key.level));
  return deepest;
}

TEST(MeshRayReliabilityIndexTest, LeafLimits) {
  std::vector<std::array<float, 9>> cluster = {{0, 0, 0, 1, 1, 1, 1, 0, 1}};  // spans the cube
  for (int k = 0; k < 20; ++k) cluster.push_back(smallTriangle(0.3f + 1e-3f * k, 0.3f, 0.3f, 1e-6f));
  const MeshIO::Mesh mesh = triangles(cluster);
  const MeshRayReliabilityIndex capped(mesh, Options{8, 0.f, 2});
  EXPECT_EQ(deepestLevel(capped), 2);
  bool full = false;
  for (const auto& list : capped.cell_triangles) full = full || list.size() == 21;
  EXPECT_TRUE(full) << "a leaf at max_level keeps every overlapping triangle";
  expectConsistent(capped, mesh);

  // cube_size 2: an explicit minimum of exactly 1 stops at level 1.
  EXPECT_EQ(deepestLevel(MeshRayReliabilityIndex(mesh, Options{8, 1.0f, 12})), 1);

  // A zero-length edge: the automatic minimum is 1e-4; the cube is 2^-8 wide, so cells stop at
  // level 6 (2^-14 <= 1e-4 < 2^-13).
  std::vector<std::array<float, 9>> tiny;
  for (int k = 0; k < 12; ++k) tiny.push_back(smallTriangle(0.5f, 0.5f, 0.5f + 1e-7f * k, 1e-6f));
  tiny.push_back({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f + 1e-6f, 0.5f});
  const MeshRayReliabilityIndex automatic(triangles(tiny), Options{8, 0.f, 30});
  EXPECT_EQ(automatic.cube_size, 0.00390625f);
  EXPECT_EQ(deepestLevel(automatic), 6);
}

TEST(MeshRayReliabilityIndexTest, EveryLeafListsTheTrianglesMeetingIt) {
  // A triangle whose box ends exactly on the plane between the root's children (x = 0.99).
  const float plane = (0.25f + 0.25f) * 2.0f + (-0.01f);
  std::vector<std::array<float, 9>> touching = {{0, 0, 0, 1, 1, 1, 0, 1, 0}};
  for (int k = 0; k < 9; ++k) touching.push_back(smallTriangle(0.2f + 0.05f * k, 0.9f, 0.1f * k, 0.02f));
  touching.push_back({plane - 0.1f, 0.1f, 0.1f, plane, 0.1f, 0.1f, plane - 0.1f, 0.2f, 0.1f});
  const MeshIO::Mesh touchingMesh = triangles(touching);
  const MeshRayReliabilityIndex touchingIndex(touchingMesh, Options{});
  expectConsistent(touchingIndex, touchingMesh);
  int listed = 0;
  for (const auto& list : touchingIndex.cell_triangles)
    listed += std::count(list.begin(), list.end(), std::uint32_t(touching.size() - 1));
  EXPECT_GE(listed, 2) << "touching a cell face lists it on both sides";

  // A dense cluster in one corner next to sparse triangles: balancing splits sparse leaves.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> corner(0.f, 0.05f), anywhere(0.f, 1.f);
  for (int seed = 0; seed < 4; ++seed) {
    std::vector<std::array<float, 9>> list;
    for (int k = 0; k < 300; ++k) list.push_back(smallTriangle(corner(rng), corner(rng), corner(rng), 0.002f));
    for (int k = 0; k < 30; ++k) {
      std::array<float, 9> t;
      for (float& v : t) v = anywhere(rng);
      list.push_back(t);
    }
    const MeshIO::Mesh mesh = triangles(list);
    const MeshRayReliabilityIndex index(mesh, Options{8, 0.f, 5});
    ASSERT_LT(index.octree.voxels.size(), 3000u);
    expectConsistent(index, mesh);
  }
}

TEST(MeshRayReliabilityIndexTest, FaceOutsideTheMeshIsRefused) {
  MeshIO::Mesh mesh = triangles({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 1, 0, 1, 0, 1, 1}});
  mesh.faces[1][2] = 6;
  try {
    MeshRayReliabilityIndex index(mesh, Options{});
    ADD_FAILURE() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("face 1"), std::string::npos) << e.what();
  }
  mesh.faces[1][2] = -1;
  EXPECT_THROW(MeshRayReliabilityIndex(mesh, Options{}), std::invalid_argument);
}

}  // namespace
