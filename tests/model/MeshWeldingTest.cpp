#include "model/MeshWelding.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

PointXYZRGBL at(float x, float y, float z, std::uint8_t red = 0)
{
    PointXYZRGBL p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.red = red;
    return p;
}

struct WeldCase
{
    const char *name;
    std::vector<PointXYZRGBL> points;
    std::vector<HolmvarenMesh::Triangle> triangles;
    std::vector<std::array<float, 3>> expectedPoints;
    std::vector<HolmvarenMesh::Triangle> expectedTriangles;
};

class MeshWeldingTable : public ::testing::TestWithParam<WeldCase>
{
};

TEST_P(MeshWeldingTable, MergesEqualPositionsAndDropsUnused)
{
    WeldCase c = GetParam();
    weldMeshVertices(c.points, c.triangles);
    std::vector<std::array<float, 3>> positions;
    for (const PointXYZRGBL &p : c.points)
        positions.push_back({p.x, p.y, p.z});
    EXPECT_EQ(positions, c.expectedPoints) << c.name;
    EXPECT_EQ(c.triangles, c.expectedTriangles) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MeshWeldingTable,
    ::testing::Values(
        // Two triangles sharing an edge through duplicated points: six points become four.
        WeldCase{"shared edge",
                 {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0), at(1, 0, 0), at(1, 1, 0), at(0, 1, 0)},
                 {{0, 1, 2}, {3, 4, 5}},
                 {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                 {{0, 1, 2}, {1, 3, 2}}},
        WeldCase{"unused point goes",
                 {at(5, 5, 5), at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)},
                 {{1, 2, 3}},
                 {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                 {{0, 1, 2}}},
        WeldCase{"no triangles", {at(0, 0, 0), at(1, 0, 0)}, {}, {}, {}},
        WeldCase{"negative zero",
                 {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0), at(-0.0f, 0, -0.0f)},
                 {{0, 1, 2}, {3, 2, 1}},
                 {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                 {{0, 1, 2}, {0, 2, 1}}},
        WeldCase{"tiny difference stays",
                 {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0), at(std::nextafter(0.f, 1.f), 0, 0)},
                 {{0, 1, 2}, {3, 1, 2}},
                 {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {std::nextafter(0.f, 1.f), 0, 0}},
                 {{0, 1, 2}, {3, 1, 2}}},
        // Renumbered by first use: the first triangle becomes 0, 1, 2.
        WeldCase{"first use order",
                 {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0), at(1, 1, 0)},
                 {{3, 1, 2}, {0, 1, 2}},
                 {{1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}},
                 {{0, 1, 2}, {3, 1, 2}}}),
    [](const auto &info) {
        std::string name = info.param.name;
        std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
        return name;
    });

TEST(MeshWelding, LowestIndexKeepsItsAttributes)
{
    std::vector<PointXYZRGBL> points{at(0, 0, 0), at(1, 0, 0), at(0, 1, 0), at(0, 0, 0, 200), at(1, 0, 0, 100)};
    std::vector<HolmvarenMesh::Triangle> triangles{{3, 4, 2}, {0, 1, 2}};
    weldMeshVertices(points, triangles);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].red, 0);
    EXPECT_EQ(points[1].red, 0);
    EXPECT_EQ(triangles[0], triangles[1]);
}

TEST(MeshWelding, UvsWeldLikePoints)
{
    std::vector<HolmvarenMesh::UvPosition> uvs{{0.f, 0.f}, {1.f, 0.f}, {0.f, 1.f}, {1.f, 0.f}, {0.5f, 0.5f}, {0.f, 1.f}};
    std::vector<HolmvarenMesh::UvTriple> triples{{0, 1, 2}, {3, 4, 5}};
    weldMeshUvs(uvs, triples);
    ASSERT_EQ(uvs.size(), 4u);
    EXPECT_EQ(triples[0], (HolmvarenMesh::UvTriple{0, 1, 2}));
    EXPECT_EQ(triples[1], (HolmvarenMesh::UvTriple{1, 3, 2}));
    EXPECT_EQ(uvs[3].u, 0.5f);
}

} // namespace
