#include "mesh/MeshCleanup.h"
#include "mesh/MeshEars.h"
#include "mesh/MeshRemeshing.h"

#include "model/TrianglesPerVertex.h"
#include "tests/mesh/SurfaceTestSupport.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <random>

using korvenda::test::meshOf;
using korvenda::test::vertexPosition;
using Triangles = std::vector<HolmvarenMesh::Triangle>;
using MeshCleanup::Counts;

namespace {

HolmvarenMesh::Ptr flatGrid(int n, float z = 0.0f)
{
    return korvenda::test::heightField(n, 1.0f, [z](float, float) { return z; });
}

// Appends other's vertices and triangles to mesh, with every confidence set to confidence.
void appendPart(HolmvarenMesh &mesh, const HolmvarenMesh &other, const Eigen::Vector3f &shift, float confidence)
{
    const std::uint32_t base = std::uint32_t(mesh.storedCount());
    for (std::uint32_t i = 0; i < other.size(); ++i)
        korvenda::test::addVertex(mesh, vertexPosition(other, i) + shift, confidence);
    for (const HolmvarenMesh::Triangle &t : other.triangles())
        mesh.triangles().push_back({t[0] + base, t[1] + base, t[2] + base});
    mesh.resetHistory();
}

HolmvarenMesh::Ptr tetrahedron(bool outward)
{
    Triangles faces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    if (!outward)
        for (auto &t : faces)
            std::swap(t[1], t[2]);
    return meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, faces);
}

MeshCleanup::Options allOff()
{
    MeshCleanup::Options options;
    options.removeLinearTriangles = false;
    options.removeDuplicatedTriangles = false;
    options.runReliabilityCleanup = false;
    options.earCleanup = false;
    options.earFillingIterations = 0;
    return options;
}

void setTextured(HolmvarenMesh &mesh)
{
    mesh.uvPositions() = {{0, 0}, {1, 0}, {0, 1}};
    mesh.triangleUvIds().assign(mesh.triangles().size(), {0, 1, 2});
    mesh.textures().resize(1);
}

} // namespace

TEST(MeshCleanup, RemeshKeepsFlaggedVerticesAndAlwaysDropsTextures)
{
    auto square = meshOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    setTextured(*square);
    EXPECT_EQ(MeshCleanup::remesh(square, std::vector<bool>(4, true)),
              (Counts{{"vertices remesh", 0}, {"triangles remesh", 0}}));
    EXPECT_EQ(square->triangles(), (Triangles{{0, 1, 2}, {0, 2, 3}}));
    EXPECT_TRUE(square->uvPositions().empty());
    EXPECT_TRUE(square->triangleUvIds().empty());
    EXPECT_FALSE(square->hasTextures());

    EXPECT_EQ(MeshCleanup::remesh(square, {true, false, true, true}),
              (Counts{{"vertices remesh", 1}, {"triangles remesh", 1}}));
    EXPECT_EQ(square->triangles(), (Triangles{{0, 1, 2}}));
    ASSERT_EQ(square->size(), 3u);
    EXPECT_EQ(vertexPosition(*square, 1), Eigen::Vector3f(1, 1, 0));

    setTextured(*square);
    try {
        MeshCleanup::remesh(square, {true, true});
        FAIL() << "a short flag array is refused";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "cannot remesh, vertices keep flags size different than n vertices");
    }
    EXPECT_EQ(square->size(), 3u);
    EXPECT_TRUE(square->hasTextures()) << "nothing changed";
}

TEST(MeshCleanup, BasicCleanupRepairs)
{
    const float nextToOne = std::nextafter(1.0f, 2.0f);
    struct Case
    {
        const char *name;
        std::vector<Eigen::Vector3f> points;
        Triangles triangles;
        MeshCleanup::Options options;
        Triangles expected;
        Counts counts;
        std::size_t vertices;
    };
    const std::vector<Eigen::Vector3f> six(6, Eigen::Vector3f::Zero());
    MeshCleanup::Options linear = allOff(), duplicates = allOff(), anyWinding = allOff(), merge = allOff(),
                         unconnected = allOff();
    linear.removeLinearTriangles = true;
    duplicates.removeDuplicatedTriangles = true;
    anyWinding.removeDuplicatedTriangles = anyWinding.duplicatedTrianglesIgnoreOrientation = true;
    merge.removeDuplicatedVertices = merge.removeLinearTriangles = merge.removeDuplicatedTriangles = true;
    unconnected.removeUnconnectedVertices = true;
    const std::vector<Case> cases = {
        {"repeated index, thin triangle stays", std::vector<Eigen::Vector3f>(10, Eigen::Vector3f::Zero()),
         {{4, 4, 9}, {0, 1, 2}}, linear, {{0, 1, 2}}, {{"linear triangles", 1}}, 10},
        {"rotations are duplicates", six, {{1, 2, 3}, {2, 3, 1}, {1, 3, 2}}, duplicates, {{1, 2, 3}, {1, 3, 2}},
         {{"duplicated triangles", 1}}, 6},
        {"windings too, first kept", six, {{3, 2, 1}, {1, 2, 3}, {2, 3, 1}, {0, 4, 5}}, anyWinding,
         {{0, 4, 5}, {1, 3, 2}}, {{"duplicated triangles", 2}}, 6},
        {"bit-equal positions merge, the last bit does not",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {nextToOne, 0, 0}},
         {{0, 1, 2}, {0, 3, 2}, {1, 3, 4}, {2, 1, 4}},
         merge,
         {{0, 1, 2}, {1, 3, 2}},
         {{"duplicated vertices", 1}, {"linear triangles", 1}, {"duplicated triangles", 1}},
         4},
        {"unused vertices", six, {{1, 2, 4}}, unconnected, {{0, 1, 2}}, {{"unconnected vertices", 3}}, 3},
    };
    for (const Case &c : cases) {
        auto mesh = meshOf(c.points, c.triangles);
        EXPECT_EQ(MeshCleanup::basicCleanup(mesh, c.options), c.counts) << c.name;
        EXPECT_EQ(mesh->triangles(), c.expected) << c.name;
        EXPECT_EQ(mesh->size(), c.vertices) << c.name;
    }
    // The vertex one bit away survives with its own position.
    auto mesh = meshOf(cases[3].points, cases[3].triangles);
    MeshCleanup::basicCleanup(mesh, merge);
    EXPECT_EQ(mesh->point(3).x, nextToOne);

    // Texture data goes only when the triangles change.
    auto textured = meshOf(six, {{0, 1, 2}, {2, 3, 4}});
    setTextured(*textured);
    MeshCleanup::basicCleanup(textured, MeshCleanup::Options());
    EXPECT_TRUE(textured->hasTextures());
    textured->triangles().push_back({0, 1, 2});
    setTextured(*textured);
    MeshCleanup::basicCleanup(textured, MeshCleanup::Options());
    EXPECT_EQ(textured->triangles().size(), 2u);
    EXPECT_FALSE(textured->hasTextures());
    EXPECT_TRUE(textured->triangleUvIds().empty());
}

TEST(MeshCleanup, EarRemovalPeelsDanglingTriangles)
{
    struct Case
    {
        const char *name;
        HolmvarenMesh::Ptr mesh;
        Counts counts;
    };
    // A 4 x 4 grid with a triangle hanging on corner vertex 15 by one vertex.
    auto hanging = flatGrid(4);
    appendPart(*hanging, *meshOf({{3, 3, 0}, {4, 3, 1}, {4, 4, 1}}, {{0, 1, 2}}), Eigen::Vector3f::Zero(), 1.0f);
    hanging->triangles().back()[0] = 15;
    const std::vector<Case> cases = {
        {"isolated triangle", meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}),
         {{"vertices remesh", 3}, {"triangles remesh", 1}}},
        {"flat square", meshOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}),
         {{"vertices remesh", 4}, {"triangles remesh", 2}}},
        {"closed sphere", korvenda::test::icosphere(1.0f, 2), {{"vertices remesh", 0}, {"triangles remesh", 0}}},
        // Corner 3 (one triangle) goes, which makes the hanging tip and its
        // neighbours single-triangle vertices too; corner 12 likewise.
        {"hanging triangle and grid corners", hanging, {{"vertices remesh", 5}, {"triangles remesh", 3}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MeshCleanup::removeEars(c.mesh), c.counts) << c.name;
}

TEST(MeshCleanup, EarBendAngles)
{
    const Eigen::Vector3f up(0, 0, 1), east(1, 0, 0);
    const float s30 = 0.5f, c30 = std::sqrt(3.0f) / 2, r = std::sqrt(0.5f);
    const float s10 = std::sin(10.0f * float(M_PI) / 180), c10 = std::cos(10.0f * float(M_PI) / 180);
    struct Case
    {
        const char *name;
        Eigen::Vector3f nA, nB, nC;
        float bend;
    };
    const std::vector<Case> cases = {
        {"flat notch", up, up, up, 0},
        {"30 degrees out of the plane", up, up, {s30, 0, c30}, 30},
        {"folded back onto the neighbours", up, up, -up, 180},
        {"across a fold, in the plane of the normals", up, east, {r, 0, r}, 0},
        {"across a fold, leaning 10 degrees", up, east, {c10 * r, s10, c10 * r}, 10},
        {"outside the arc", up, east, -east, 90},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(MeshCleanup::earBendAngle(c.nA, c.nB, c.nC), c.bend, 0.05f) << c.name;
}

TEST(MeshCleanup, EarFillingClosesNotchesOnly)
{
    // A flat 4 x 4 grid missing the border triangle (1, 2, 6): vertex 6 is a
    // notch and gets exactly that triangle back, with the same winding; the
    // convex corners 0 and 15 and the vertices beside the notch would only
    // fold a triangle back onto the surface and stay open.
    auto grid = flatGrid(4);
    Triangles &triangles = grid->triangles();
    const auto removed = std::find(triangles.begin(), triangles.end(), HolmvarenMesh::Triangle{1, 2, 6});
    ASSERT_NE(removed, triangles.end());
    triangles.erase(removed);
    MeshCleanup::fillEars(grid, 4, 25.0f);
    ASSERT_EQ(triangles.size(), 18u);
    EXPECT_EQ(triangles.back(), (HolmvarenMesh::Triangle{2, 6, 1}));

    // Two fans meeting at vertex 0 give it four open edges: never filled.
    auto fans = meshOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}}, {{0, 1, 2}, {0, 3, 4}});
    MeshCleanup::fillEars(fans, 4, 25.0f);
    EXPECT_EQ(fans->triangles().size(), 2u);
}

TEST(MeshCleanup, ReliabilityComponentRules)
{
    // A 10 x 10 main grid; a small open patch; a small outward and an
    // inside-out tetrahedron; a large component without a reliable vertex.
    const auto build = [] {
        auto mesh = std::make_shared<HolmvarenMesh>();
        appendPart(*mesh, *flatGrid(10), Eigen::Vector3f::Zero(), 1.0f);
        appendPart(*mesh, *flatGrid(3), {0, 0, 5}, 1.0f);
        appendPart(*mesh, *tetrahedron(true), {20, 0, 0}, 1.0f);
        appendPart(*mesh, *tetrahedron(false), {30, 0, 0}, 1.0f);
        appendPart(*mesh, *flatGrid(6), {40, 0, 0}, 0.0f);
        return mesh;
    };
    MeshCleanup::Options options;
    options.dilationIterations = options.erosionIterations = 0;
    options.minComponentSize = 20;
    struct Case
    {
        bool byVolume;
        Counts counts;
    };
    const std::vector<Case> cases = {{true, {{"vertices remesh", 9 + 4 + 36}, {"triangles remesh", 8 + 4 + 50}}},
                                     {false, {{"vertices remesh", 9 + 36}, {"triangles remesh", 8 + 50}}}};
    for (const Case &c : cases) {
        auto mesh = build();
        options.closedComponentsByVolume = c.byVolume;
        EXPECT_EQ(MeshCleanup::reliabilityCleanup(mesh, options), c.counts) << c.byVolume;
        // The main grid comes first and stays whole, then the outward tetrahedron.
        EXPECT_EQ(vertexPosition(*mesh, 99), Eigen::Vector3f(9, 9, 0));
        EXPECT_EQ(vertexPosition(*mesh, 100), Eigen::Vector3f(20, 0, 0));
    }

    // An empty mesh reports zeros.
    EXPECT_EQ(MeshCleanup::reliabilityCleanup(std::make_shared<HolmvarenMesh>(), options),
              (Counts{{"vertices remesh", 0}, {"triangles remesh", 0}}));
}

TEST(MeshCleanup, OnlyTheLargestUnreliableRegionOfTheMainComponentIsCut)
{
    // A 20 x 20 grid: column x = 2 unreliable (20 vertices, which cuts off the
    // 40 vertices of columns 0 and 1) and a 2 x 2 unreliable block elsewhere.
    auto mesh = flatGrid(20);
    for (std::uint32_t i = 0; i < mesh->size(); ++i) {
        const Eigen::Vector3f p = vertexPosition(*mesh, i);
        const bool column = p.x() == 2, block = p.x() >= 10 && p.x() <= 11 && p.y() >= 10 && p.y() <= 11;
        mesh->point(i).confidence = column || block ? 0.0f : 1.0f;
    }
    MeshCleanup::Options options;
    options.dilationIterations = options.erosionIterations = 0;
    options.minComponentSize = 50;
    EXPECT_EQ(MeshCleanup::reliabilityCleanup(mesh, options), (Counts{{"vertices remesh", 60}, {"triangles remesh", 19 * 6}}));
    ASSERT_EQ(mesh->size(), 340u);
    int block = 0;
    for (std::uint32_t i = 0; i < mesh->size(); ++i) {
        EXPECT_GE(mesh->point(i).x, 3.0f);
        block += mesh->point(i).confidence == 0.0f;
    }
    EXPECT_EQ(block, 4) << "the smaller region stays";
}

TEST(MeshCleanup, BoxFacesAreOutside)
{
    struct Case
    {
        double low;
        std::uint64_t removed;
    };
    for (const Case &c : {Case{1000.0, 20}, Case{999.999, 10}}) {
        auto mesh = flatGrid(10);
        mesh->translateOrigin(1000, 2000, 0);
        for (std::uint32_t i = 0; i < mesh->size(); ++i)
            mesh->point(i).confidence = 1.0f;
        MeshCleanup::Options options;
        options.boundingBox = Eigen::AlignedBox3d(Eigen::Vector3d(c.low, 1999, -1), Eigen::Vector3d(1009, 2010, 1));
        const Counts counts = MeshCleanup::reliabilityCleanup(mesh, options);
        EXPECT_EQ(counts[0], (std::pair<std::string, std::uint64_t>{"vertices remesh", c.removed})) << c.low;
    }
}

TEST(MeshCleanup, ConfidencesAreClosedTheSameOnAnyThreadCount)
{
    auto reference = flatGrid(40);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> confidence(-1.0f, 1.0f);
    for (std::uint32_t i = 0; i < reference->size(); ++i)
        reference->point(i).confidence = confidence(random);
    MeshCleanup::Options options;
    options.confidenceThreshold = 0.25f;
    options.dilationIterations = 2;
    options.erosionIterations = 1;
    std::vector<std::vector<float>> results;
    for (const int threads : {1, 4}) {
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
        auto mesh = flatGrid(40);
        for (std::uint32_t i = 0; i < mesh->size(); ++i)
            mesh->point(i).confidence = reference->point(i).confidence;
        MeshCleanup::confidenceDilationErosion(mesh, options, TrianglesPerVertex(*mesh));
        std::vector<float> values;
        for (std::uint32_t i = 0; i < mesh->size(); ++i) {
            values.push_back(mesh->point(i).confidence);
            EXPECT_TRUE(values.back() == 0.25f || values.back() == 1.25f);
        }
        results.push_back(values);
    }
    EXPECT_EQ(results[0], results[1]);

    // One unreliable vertex inside a reliable grid is closed by one ring.
    auto spot = flatGrid(5);
    for (std::uint32_t i = 0; i < spot->size(); ++i)
        spot->point(i).confidence = i == 12 ? 0.0f : 1.0f;
    options = MeshCleanup::Options();
    options.dilationIterations = options.erosionIterations = 1;
    options.minComponentSize = 1;
    EXPECT_EQ(MeshCleanup::reliabilityCleanup(spot, options), (Counts{{"vertices remesh", 0}, {"triangles remesh", 0}}));
    EXPECT_EQ(spot->point(12).confidence, 1.0f);
}

TEST(MeshCleanup, RunOrderAndNames)
{
    auto untouched = flatGrid(4);
    EXPECT_TRUE(MeshCleanup::run(untouched, allOff()).empty());
    EXPECT_EQ(untouched->triangles().size(), 18u);

    // The surface reconstruction's settings on a reliable grid with a repeated
    // triangle, a linear one and a loose triangle.
    auto mesh = flatGrid(20);
    for (std::uint32_t i = 0; i < mesh->size(); ++i)
        mesh->point(i).confidence = 1.0f;
    mesh->triangles().push_back(mesh->triangles()[5]);
    mesh->triangles().push_back({3, 3, 4});
    appendPart(*mesh, *meshOf({{0, 0, 9}, {1, 0, 9}, {0, 1, 9}}, {{0, 1, 2}}), Eigen::Vector3f::Zero(), 1.0f);
    const Counts counts = MeshCleanup::run(mesh, MeshCleanup::Options());
    const Counts expected = {{"linear triangles", 1},          {"duplicated triangles", 1},
                             {"vertices remesh", 3},           {"triangles remesh", 1},
                             {"ear removal vertices remesh", 2}, {"ear removal triangles remesh", 2}};
    EXPECT_EQ(counts, expected);
    EXPECT_THROW(MeshCleanup::remesh(mesh, {}), std::runtime_error);
}
