#include "model/MeshTriangleAdjacency.h"

#include "model/HolmvarenMesh.h"
#include "tests/model/CloudTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

HolmvarenMesh::Ptr meshOf(const std::vector<Eigen::Vector3f> &points, const std::vector<HolmvarenMesh::Triangle> &triangles)
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    for (const Eigen::Vector3f &p : points)
        mesh->addPoint(korvenda::test::makePoint(p.x(), p.y(), p.z()), false);
    mesh->triangles() = triangles;
    mesh->resetHistory();
    return mesh;
}

const auto acceptAll = [](std::uint32_t) { return true; };

using Sets = std::vector<std::set<std::uint32_t>>;

} // namespace

TEST(TrianglesPerVertex, RowsOfEmptyRepeatedAndUnusedVertices)
{
    const HolmvarenMesh empty;
    const TrianglesPerVertex none(empty);
    EXPECT_EQ(none.offsets, std::vector<std::uint32_t>{0});
    EXPECT_TRUE(none.triangleIndices.empty());
    EXPECT_TRUE(MeshTriangleAdjacency(&empty).connectedVertexSets(acceptAll).empty());

    // Vertex 5 appears twice in triangle 1; vertices 0 and 4 in no triangle.
    const auto mesh = meshOf(std::vector<Eigen::Vector3f>(8, Eigen::Vector3f::Zero()), {{1, 2, 3}, {5, 5, 7}, {3, 2, 6}});
    const TrianglesPerVertex rows(*mesh);
    EXPECT_EQ(rows.offsets, (std::vector<std::uint32_t>{0, 0, 1, 3, 5, 5, 7, 8, 9}));
    EXPECT_EQ(rows.triangleIndices, (std::vector<std::uint32_t>{0, 0, 2, 0, 2, 1, 1, 2, 1}));
    EXPECT_EQ(rows.rowSize(5), 2u);
    EXPECT_EQ(rows.rowSize(4), 0u);
}

TEST(TrianglesPerVertex, WidthChecksComeBeforeAnyAllocation)
{
    struct Case
    {
        std::uint64_t vertices, triangles;
        const char *message;
    };
    const std::vector<Case> cases = {{4294967296ull, 0, "invalid mesh, has more than 4 billion vertices"},
                                     {0, 1431655766ull, "invalid mesh, has more than 4/3 billion triangles"},
                                     {4294967296ull, 1431655766ull, "invalid mesh, has more than 4 billion vertices"},
                                     {4294967295ull, 1431655765ull, nullptr}};
    for (const Case &c : cases) {
        if (!c.message) {
            EXPECT_NO_THROW(TrianglesPerVertex::checkWidths(c.vertices, c.triangles));
            continue;
        }
        try {
            TrianglesPerVertex::checkWidths(c.vertices, c.triangles);
            ADD_FAILURE() << c.message;
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(MeshTriangleAdjacency, GroupsUnderAFilter)
{
    // Triangles (0, 1, 3) and (1, 2, 4) share only vertex 1; vertex 5 is alone.
    const auto mesh = meshOf(std::vector<Eigen::Vector3f>(6, Eigen::Vector3f::Zero()), {{0, 1, 3}, {1, 2, 4}});
    const MeshTriangleAdjacency adjacency(mesh.get());
    EXPECT_EQ(adjacency.connectedVertexSets(acceptAll), (Sets{{0, 1, 2, 3, 4}, {5}}));
    EXPECT_EQ(adjacency.connectedVertexLists(acceptAll),
              (std::vector<std::vector<std::uint32_t>>{{0, 1, 3, 2, 4}, {5}}));
    std::vector<std::uint32_t> asked;
    const auto notOne = [&](std::uint32_t v) {
        asked.push_back(v);
        return v != 1 && v != 5;
    };
    EXPECT_EQ(adjacency.connectedVertexSets(notOne), (Sets{{0, 3}, {2, 4}}));
    // Each reached vertex is asked once; the rejected one is not walked through.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
}

TEST(MeshTriangleAdjacency, ClosedSurfacesAndTheirVolume)
{
    const std::vector<Eigen::Vector3f> corners = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}};
    const std::vector<HolmvarenMesh::Triangle> outward = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    std::vector<HolmvarenMesh::Triangle> inward;
    for (const auto &t : outward)
        inward.push_back({t[0], t[2], t[1]});
    const std::vector<std::uint32_t> all = {0, 1, 2, 3};
    struct Case
    {
        const char *name;
        HolmvarenMesh::Ptr mesh;
        std::vector<std::uint32_t> vertices;
        bool closed;
        double volume;
        bool noVolume;
    };
    const std::vector<Case> cases = {
        {"outward tetrahedron", meshOf(corners, outward), all, true, 8.0 / 6.0, false},
        {"one vertex of it", meshOf(corners, outward), {3}, false, 0.0, true},
        {"inside-out tetrahedron", meshOf(corners, inward), all, true, -8.0 / 6.0, true},
        {"single triangle", meshOf(corners, {{0, 1, 2}}), {0, 1, 2}, false, 0.0, true},
        {"empty list", meshOf(corners, outward), {}, false, 0.0, false},
    };
    for (const Case &c : cases) {
        const MeshTriangleAdjacency adjacency(c.mesh.get());
        EXPECT_EQ(adjacency.isClosed(c.vertices), c.closed) << c.name;
        EXPECT_NEAR(adjacency.enclosedVolume(c.vertices), c.volume, 1e-12) << c.name;
        EXPECT_EQ(adjacency.hasNoVolume(c.vertices), c.noVolume) << c.name;
    }
}
