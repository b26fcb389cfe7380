// Welding part meshes: positions, seams, reliability and refused parts.
#include "nurvo/fusion/MeshMerger.h"
#include "tests/nurvo/fusion/FusionRunFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using fusionRun::message;

MeshIO::Mesh square(float x0, std::optional<std::vector<float>> reliability = std::nullopt) {
  MeshIO::Mesh m;
  m.vertices = {{x0, 0, 0}, {x0 + 1, 0, 0}, {x0 + 1, 1, 0}, {x0, 1, 0}};
  m.faces = {{0, 1, 2}, {0, 2, 3}};
  m.reliability = std::move(reliability);
  return m;
}

TEST(MeshMergerTest, SharedBorderIsWeldedAndTracked) {
  for (const bool track : {false, true}) {
    InMemoryMeshMerger merger(track);
    merger.merge(square(0));
    merger.merge(square(1));
    ASSERT_EQ(merger.mesh.vertices.size(), 6u);
    EXPECT_EQ(merger.mesh.faces, (std::vector<std::array<std::int32_t, 3>>{{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}}));
    EXPECT_EQ(merger.vertexIndex.size(), merger.mesh.vertices.size());
    EXPECT_FALSE(merger.mesh.reliability.has_value());
    if (track) {
      // Welded 1 and 2, then vertex 5 of the face resting on the seam edge 1-2.
      EXPECT_EQ(merger.seamVertices, (std::vector<std::int32_t>{1, 2, 5}));
      EXPECT_EQ(merger.seamFaceTally, 2u);
    } else {
      EXPECT_TRUE(merger.seamVertices.empty());
      EXPECT_EQ(merger.seamFaceTally, 0u);
    }
  }
}

TEST(MeshMergerTest, ExactFloatEqualityWelds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<std::array<float, 3>> positions;
    std::size_t vertices;
  };
  const Case cases[] = {
      {{{0, -0.f, 0}, {0, 0, 0}, {1, 0, 0}}, 2},
      {{{nan, 0, 0}, {nan, 0, 0}, {1, 0, 0}}, 3},
      {{{1, 2, 3}, {1, 2, 3}, {1, 2, std::nextafter(3.f, 4.f)}}, 2},
  };
  for (const Case& c : cases) {
    InMemoryMeshMerger merger(true);
    MeshIO::Mesh m;
    m.vertices = c.positions;
    m.faces = {{0, 1, 2}};
    merger.merge(m);
    EXPECT_EQ(merger.mesh.vertices.size(), c.vertices);
    EXPECT_EQ(merger.mesh.faces.size(), 1u) << "faces are never dropped";
  }
}

TEST(MeshMergerTest, ReliabilityAndRefusedParts) {
  const std::string mixing = "MeshMerger: Cannot merge meshes that contain vertex reliability with those who don't.";
  const std::string count = "MeshMerger: Mesh to be merged has mismatching N of reliability scores and N vertices.";
  {
    InMemoryMeshMerger merger(false);
    merger.merge(square(0, std::vector<float>{1, 2, 3, 4}));
    merger.merge(square(1, std::vector<float>{5, 6, 7, 8}));
    EXPECT_EQ(*merger.mesh.reliability, (std::vector<float>{1, 2, 3, 4, 6, 7}));
    EXPECT_EQ(message([&] { merger.merge(square(2)); }), mixing);
    EXPECT_EQ(merger.mesh.vertices.size(), 6u);
  }
  {
    InMemoryMeshMerger merger(false);
    EXPECT_EQ(message([&] { merger.merge(square(0, std::vector<float>{1})); }), count);
    EXPECT_EQ(message([&] { merger.merge(square(0)); }), mixing) << "the first part fixed the mode";
    EXPECT_TRUE(merger.mesh.vertices.empty());
  }
  {
    InMemoryMeshMerger merger(true);
    merger.merge(MeshIO::Mesh{});  // an empty part fixes the mode only
    EXPECT_TRUE(merger.mesh.vertices.empty());
    EXPECT_EQ(message([&] { merger.merge(square(0, std::vector<float>{1, 2, 3, 4})); }), mixing);
  }
  {
    InMemoryMeshMerger merger(true);
    merger.merge(square(0));
    MeshIO::Mesh bad = square(1);
    bad.faces.push_back({0, 4, 1});
    EXPECT_EQ(message([&] { merger.merge(bad); }),
              "MeshMerger: face 2 of part 1 names vertex 4 outside the part's 4 vertices.");
    bad.faces.back() = {-1, 0, 1};
    EXPECT_NE(message([&] { merger.merge(bad); }).find("face 2 of part 2"), std::string::npos);
    EXPECT_EQ(merger.mesh.vertices.size(), 4u);
    EXPECT_EQ(merger.mesh.faces.size(), 2u);
    EXPECT_TRUE(merger.seamVertices.empty()) << "nothing of a refused part is merged";
  }
}

}  // namespace
