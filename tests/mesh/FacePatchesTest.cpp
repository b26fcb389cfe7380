// Face adjacency and patches: pairs of faces that share an edge, and
// patches of connected faces with one label.
#include "mesh/FacePatches.h"

#include <gtest/gtest.h>

namespace {

using Edge = UndirectedEdge<unsigned int>;
using Triangles = std::vector<HolmvarenMesh::Triangle>;

TEST(FaceAdjacency, PairsFacesThatShareAnEdge)
{
    struct Case
    {
        const char *name;
        Triangles triangles;
        std::vector<Edge> pairs;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"shared edge, same direction", {{0, 1, 2}, {1, 2, 3}}, {Edge(0, 1)}},
        {"shared edge, opposite direction", {{0, 1, 2}, {2, 1, 3}}, {Edge(0, 1)}},
        {"three on one edge", {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}, {Edge(0, 1), Edge(0, 2), Edge(1, 2)}},
        {"degenerate pairs with itself", {{0, 1, 0}}, {Edge(0, 0)}},
        {"corner only", {{0, 1, 2}, {2, 3, 4}}, {}},
        {"coincident but distinct vertices", {{0, 1, 2}, {3, 4, 5}}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(adjacentFacePairs(c.triangles), c.pairs) << c.name;
}

TEST(FaceAdjacency, UndirectedEdgeIgnoresOrder)
{
    EXPECT_EQ(Edge(3, 1), Edge(1, 3));
    EXPECT_EQ(Edge(3, 1).first, 1u);
    EXPECT_TRUE(Edge(1, 5) < Edge(3, 2));
    EXPECT_TRUE(Edge(1, 2) < Edge(1, 3));
}

// A strip of n triangles along x: triangle i shares an edge with i + 1.
Triangles strip(unsigned int n)
{
    Triangles t;
    for (unsigned int i = 0; i < n; ++i)
        t.push_back({i, i + 1, i + 2});
    return t;
}

TEST(FacePatches, GroupsConnectedFacesOfOneLabel)
{
    const Triangles triangles = strip(5);
    const auto adjacency = adjacentFacePairs(triangles);
    const std::vector<std::uint16_t> labels = {3, 3, 7, 3, NoViewLabel};
    const std::vector<Patch> patches = facePatches(triangles, adjacency, labels);
    ASSERT_EQ(patches.size(), 4u);
    EXPECT_EQ(patches[0].label, 3);
    EXPECT_EQ(patches[0].faces, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(patches[1].label, 7);
    EXPECT_EQ(patches[2].label, 3); // split from the first by view 7
    EXPECT_EQ(patches[2].faces, (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(patches[3].label, NoViewLabel);
    EXPECT_EQ(patches[0].neighbours, (std::set<std::uint64_t>{1}));
    EXPECT_EQ(patches[1].neighbours, (std::set<std::uint64_t>{0, 2}));
    EXPECT_EQ(patches[2].neighbours, (std::set<std::uint64_t>{1})); // not the unlabelled patch
    EXPECT_TRUE(patches[3].neighbours.empty());
    // Faces 0 and 1 share (1, 2); the rest of their edges are the border.
    EXPECT_EQ(patches[0].borderEdges, (std::vector<Edge>{Edge(0, 1), Edge(0, 2), Edge(1, 3), Edge(2, 3)}));
}

TEST(FacePatches, UnlabelledFacesFormOnePatchWithoutNeighbours)
{
    const Triangles triangles = strip(3);
    const auto patches =
        facePatches(triangles, adjacentFacePairs(triangles), std::vector<std::uint16_t>(3, NoViewLabel));
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].faces.size(), 3u);
    EXPECT_TRUE(patches[0].neighbours.empty());
}

TEST(FacePatches, ClosedSingleViewMeshHasNoBorder)
{
    const Triangles tetrahedron = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}};
    const auto patches =
        facePatches(tetrahedron, adjacentFacePairs(tetrahedron), std::vector<std::uint16_t>(4, 2));
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_TRUE(patches[0].borderEdges.empty());
    EXPECT_TRUE(facePatches({}, {}, {}).empty());
}

} // namespace
