#include "nurvo/fusion/CellTriangles.h"
#include "nurvo/fusion/DualContouringAdaptive.h"
#include "nurvo/fusion/DualCube.h"
#include "nurvo/fusion/ExtractionTables.h"
#include "nurvo/fusion/MeshExtraction.h"
#include "nurvo/fusion/VoxelNeighbourhood.h"
#include "tests/nurvo/fusion/AnalyticOctree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using analytic::Octree;
using analytic::Voxel;
using N = VoxelNeighbourhood<Voxel>;
namespace DC = DualContouringAdaptive::Impl;

namespace {

struct Cell {
  std::uint32_t x, y, z;
  std::uint8_t level;
  float value;
};

// Set A then set B, each in key order, with connectivity.
Octree octree(std::vector<Cell> a, std::vector<Cell> b = {}) {
  Octree o;
  o.setASize = a.size();
  for (auto* set : {&a, &b}) {
    std::vector<Voxel> sorted;
    for (const Cell& c : *set) {
      Voxel v{};
      v.key = MortonCode::fromCoordinates(c.x, c.y, c.z, c.level);
      v.value = c.value;
      sorted.push_back(v);
    }
    std::sort(sorted.begin(), sorted.end(), [](const Voxel& p, const Voxel& q) { return p.key < q.key; });
    o.voxels.insert(o.voxels.end(), sorted.begin(), sorted.end());
  }
  o.calculateConnectivityParallel();
  return o;
}

// The eight level-1 cells; index = 4 x + 2 y + z. Values -1 at x = 0 and `right` at x = 1.
std::vector<Cell> grid(float left, float right) {
  std::vector<Cell> cells;
  for (std::uint32_t d = 0; d < 8; ++d) cells.push_back({d >> 2, d >> 1 & 1, d & 1, 1, (d >> 2) ? right : left});
  return cells;
}

const unsigned F0 = faceCode(0);

std::vector<Cell> withoutCell(std::vector<Cell> cells, std::size_t i) {
  cells.erase(cells.begin() + static_cast<long>(i));
  return cells;
}

}  // namespace

TEST(ExtractionPieces, AngularOrder) {
  const struct {
    Eigen::Vector2f a, b;
    bool less;
  } cases[] = {
      {{0, 1}, {1, 0}, true},     {{1, 0}, {0, -1}, true},  {{0, -1}, {-1, 0}, true}, {{-1, 0}, {0, 1}, false},
      {{1, 0}, {0, 1}, false},    {{2, 2}, {1, 1}, true},   {{1, 1}, {2, 2}, false},  {{0, 2}, {0, 1}, true},
      {{0, -2}, {0, -1}, true},  {{-1, 0}, {0, -1}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(angularLess(c.a, c.b), c.less) << c.a.transpose() << " < " << c.b.transpose();
}

TEST(ExtractionPieces, Tetrahedra) {
  const std::array<Eigen::Vector3f, 8> centres = {Eigen::Vector3f(0, 0, 0), {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                                   Eigen::Vector3f::Zero(),  {},        {},        {}};
  const std::array<std::uint8_t, 4> t = {0, 1, 2, 3};
  const auto mid = [&](int a, int b) -> Eigen::Vector3f { return (centres[a] + centres[b]) / 2; };
  {
    SCOPED_TRACE("one corner inside: the midpoints of its edges");
    const auto tris = triangulateTetrahedron(t, centres, {-1, 1, 1, 1, 0, 0, 0, 0});
    ASSERT_EQ(tris.size(), 1u);
    EXPECT_EQ(tris[0], (PositionTriangle{mid(0, 1), mid(2, 0), mid(0, 3)}));
    const auto swapped = triangulateTetrahedron(t, centres, {1, -1, -1, -1, 0, 0, 0, 0});
    EXPECT_EQ(swapped[0], (PositionTriangle{mid(2, 0), mid(0, 1), mid(0, 3)}));
  }
  {
    SCOPED_TRACE("two corners inside, equal diagonals: split along p0-p2");
    const auto tris = triangulateTetrahedron(t, centres, {-1, -1, 1, 1, 0, 0, 0, 0});
    ASSERT_EQ(tris.size(), 2u);
    EXPECT_EQ(tris[0], (PositionTriangle{mid(1, 2), mid(2, 0), mid(0, 3)}));
    EXPECT_EQ(tris[1], (PositionTriangle{mid(1, 2), mid(0, 3), mid(1, 3)}));
  }
  const std::array<bool, 6> all = {true, true, true, true, true, true}, none = {};
  EXPECT_EQ(tetrahedronFlags({0, 1, 2, 3, 4, 5, 6, 7}), all);
  EXPECT_EQ(tetrahedronFlags({0, 1, 2, 9, 4, 9, 6, 7}), none);  // corners 3 and 5 in one voxel
}

TEST(ExtractionPieces, DualVertexQuantisationAndPositions) {
  // Voxel 0 (x = 0) is negative, voxel 1 (x = 1) positive: every crossing lies on voxel 0's
  // +x face, spread evenly over y and z.
  Octree o = octree({{0, 0, 0, 1, -1.f}, {1, 0, 0, 1, 1.f}});
  DC::triangulateCell(o, 0);
  EXPECT_EQ(o.voxels[0].dualVertex[0], 65535);
  EXPECT_EQ(o.voxels[0].dualVertex[1], 32767);
  EXPECT_EQ(o.voxels[0].dualVertex[2], 32767);

  const Eigen::Vector3f origin(1, 1, 1);
  o.voxels[0].dualVertex[0] = o.voxels[0].dualVertex[1] = o.voxels[0].dualVertex[2] = 0;
  EXPECT_EQ(DualCube<Voxel>::dualVertexPosition(o, 0, origin, 2.f), Eigen::Vector3f(1, 1, 1));
  EXPECT_EQ(DualCube<Voxel>::dualFacePoint(o, 0, origin, 5, 2.f), Eigen::Vector3f(2, 1, 1));
  EXPECT_EQ(DualCube<Voxel>::dualEdgePoint(o, 0, origin, 5, 1, 2.f), Eigen::Vector3f(2, 1, 2));
  o.voxels[0].dualVertex[0] = o.voxels[0].dualVertex[1] = o.voxels[0].dualVertex[2] = 65535;
  EXPECT_EQ(DualCube<Voxel>::dualVertexPosition(o, 0, origin, 2.f), Eigen::Vector3f(2, 2, 2));
}

TEST(ExtractionPieces, ProcessEdge) {
  // The x edge of voxel 3 (0, 1, 1) at y = z = 0.5 is shared by the four x = 0 voxels 0..3.
  const struct {
    const char* name;
    Octree o;
    unsigned voxel, edge;
    std::vector<DualTriangle> expected;
  } cases[] = {
      {"four set-A voxels", octree(grid(-1, 3)), 3, 0, {{3, 1, 0}, {3, 0, 2}}},
      {"swapped signs", octree(grid(1, -3)), 3, 0, {{1, 3, 0}, {0, 3, 2}}},
      {"not the owner", octree(grid(-1, 3)), 0, 6, {}},
      {"root cube border", octree(grid(-1, 3)), 3, 2, {{2, 3, faceCode(3)}}},
      {"one set-A voxel and three set-B", octree({grid(-1, 3)[3]}, withoutCell(grid(-1, 3), 3)),
       0, 0, {{0, faceCode(2), F0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tris = DC::processEdge(c.o, c.voxel, c.edge);
    EXPECT_EQ(std::vector<DualTriangle>(tris.begin(), tris.end()), c.expected);
  }
}

TEST(ExtractionPieces, PrimalVertices) {
  const auto countEdges = [](const DC::PrimalVertices& v) {
    int edges = 0;
    for (std::size_t j = 0; j < v.size(); ++j)
      for (std::size_t k = j + 1; k < v.size(); ++k) edges += v[j].adjacent[k];
    return edges;
  };
  const auto corners = [] {
    DC::PrimalVertices v;
    for (int k = 0; k < 8; ++k) {
      DC::PrimalVertex p;
      for (unsigned n : extractionTables::cornerAdjacent[k]) p.adjacent[n] = true;
      v.push_back(p);
    }
    return v;
  };
  {
    SCOPED_TRACE("equal neighbours");
    const Octree o = octree(grid(-1, 3));
    DC::PrimalVertices v = corners();
    const auto whole = DC::buildPrimalVertices(o, 3, v);
    EXPECT_EQ(v.size(), 8u);
    EXPECT_EQ(countEdges(v), 12);
    EXPECT_EQ(std::count(whole.begin(), whole.end(), false), 0);
  }
  {
    SCOPED_TRACE("four finer voxels across face 0");
    std::vector<Cell> cells;
    for (const Cell& c : grid(-1, 3))
      if (c.x + c.y + c.z != 0) cells.push_back(c);
    for (std::uint32_t d = 0; d < 8; ++d) cells.push_back({d >> 2, d >> 1 & 1, d & 1, 2, -1.f});
    const Octree o = octree(cells);
    unsigned upper = 0;  // (0, 0, 1) at level 1
    while (o.voxels[upper].key != MortonCode::fromCoordinates(0, 0, 1, 1)) ++upper;
    DC::PrimalVertices v = corners();
    const auto whole = DC::buildPrimalVertices(o, upper, v);
    EXPECT_EQ(v.size(), 13u);
    EXPECT_EQ(countEdges(v), 20);
    for (unsigned e = 0; e < 12; ++e) EXPECT_EQ(whole[e], e > 3) << e;
  }
}

TEST(ExtractionPieces, CellsAroundCornerAndEdge) {
  const Octree o = octree(grid(-1, 3));
  const auto list = [](const auto& v) { return std::vector<unsigned>(v.begin(), v.end()); };
  EXPECT_EQ(list(N::cellsAroundCorner(o, 0, 6)), (std::vector<unsigned>{1, 2, 4, 3, 6, 5, 7, 0}));
  EXPECT_EQ(list(N::cellsAroundCorner(o, 0, 1)), (std::vector<unsigned>{4, 0}));
  EXPECT_EQ(list(N::cellsAroundCorner(o, 0, 0)), (std::vector<unsigned>{0}));
  EXPECT_EQ(list(N::cellsAroundEdge(o, 3, 0)), (std::vector<unsigned>{3, 1, 2, 0}));
  EXPECT_EQ(list(N::cellsAroundEdge(o, 3, 2)), (std::vector<unsigned>{3, 2}));
  // A boundary corner with a single voxel takes that voxel's value.
  EXPECT_FLOAT_EQ(N::cornerValue(o, 0, 0), -1.f);
  EXPECT_FLOAT_EQ(N::cornerValue(o, 0, 6), 1.f);  // (-1 * 4 + 3 * 4) / 8
  // Equal distances keep the earlier slot; the second search runs on the compacted rest
  // (7 moves into the emptied first slot).
  const std::uint32_t slots[4] = {4, 5, 6, 7};
  EXPECT_EQ(N::closestToCoordinate(o, slots, Eigen::Vector3f(0.5f, 0.5f, 0.5f)), 4u);
  EXPECT_EQ(N::twoClosestToCoordinate(o, slots, Eigen::Vector3f(0.5f, 0.5f, 0.5f)).second, 7u);
}

TEST(ExtractionPieces, CornerBesideAnEmptyCoarserFace) {
  // Level-2 cells fill x = 0..1; one level-1 cell covers x = 2..3, y = 0..1, z = 0..1; nothing lies
  // above it. The corner (+x, +y, +z) of cell (1, 0, 1) has the coarse cell and two finer ones as
  // face neighbours; the coarse cell touches only the +y one, and its +z face group is empty.
  std::vector<Cell> cells;
  for (std::uint32_t x = 0; x < 2; ++x)
    for (std::uint32_t y = 0; y < 4; ++y)
      for (std::uint32_t z = 0; z < 4; ++z) cells.push_back({x, y, z, 2, x + y + z < 4 ? -1.f : 1.f});
  cells.push_back({1, 0, 0, 1, 2.f});
  const Octree o = octree(cells);
  const auto index = [&](std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint8_t level) {
    unsigned k = 0;
    while (o.voxels[k].key != MortonCode::fromCoordinates(x, y, z, level)) ++k;
    return k;
  };
  const unsigned i = index(1, 0, 1, 2);
  ASSERT_EQ(o.voxels[index(1, 0, 0, 1)].neighbors[1][0], VoxelCell::emptySlot)
      << "the coarse cell needs an empty +z face group";
  const auto around = N::cellsAroundCorner(o, i, 6);
  std::vector<unsigned> got(around.begin(), around.end());
  EXPECT_EQ(got.back(), i);
  std::sort(got.begin(), got.end());
  std::vector<unsigned> want{i, index(1, 0, 0, 1), index(1, 1, 1, 2), index(1, 0, 2, 2), index(1, 1, 2, 2)};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  EXPECT_TRUE(std::isfinite(N::cornerValue(o, i, 6)));
}

TEST(ExtractionPieces, OctreeFaceDrawing) {
  {
    Octree two = octree({{0, 0, 0, 1, 1.f}, {1, 0, 0, 1, 1.f}});
    const MeshIO::Mesh all = extractMesh(two, Eigen::Vector3f::Zero(), 11, 1.f);
    EXPECT_EQ(all.faces.size(), 2u);
    EXPECT_EQ(all.vertices.size(), 4u);
    const MeshIO::Mesh outer = extractMesh(two, Eigen::Vector3f::Zero(), 10, 1.f);
    EXPECT_TRUE(outer.faces.empty());
    EXPECT_EQ(CellTriangles<Voxel>::cellFaceTriangles(two, 0, true, false).size(), 10u);  // 5 open faces
  }
  {
    // A level-1 cell over four level-2 cells: the finer ones draw the shared face in quarters.
    Octree o = octree({{0, 0, 1, 1, 1.f}, {0, 0, 1, 2, 1.f}, {1, 0, 1, 2, 1.f}, {0, 1, 1, 2, 1.f}, {1, 1, 1, 2, 1.f}});
    const MeshIO::Mesh m = extractMesh(o, Eigen::Vector3f::Zero(), 11, 1.f);
    int inPlane = 0;
    for (const auto& f : m.faces) inPlane += m.vertices[f[0]][2] == 0.5f && m.vertices[f[1]][2] == 0.5f && m.vertices[f[2]][2] == 0.5f;
    EXPECT_EQ(inPlane, 8);
  }
}
