// Draping an orthophoto over a mesh: vertex coordinates per tile, the
// transparent fallback, and triangles that straddle tile borders.
// oneTBB before Qt: TBB declares members named emit.
#include "mesh/MeshTexturizerDof.h"

#include "camera/AbstractImageContainer.h"
#include "core/Approximator.h"
#include "model/HolmvarenDOF.h"
#include "model/HolmvarenMesh.h"
#include "tests/mesh/ColoringScene.h"

#include <gtest/gtest.h>

namespace {

using korvenda::test::pointAt;

// An orthophoto whose world (X, Y) is pixel (X, -Y) plus half a pixel, made of
// the given tiles (offsets in pixels).
std::unique_ptr<HolmvarenDOF> orthophoto(const std::vector<QRect> &tiles)
{
    std::vector<HolmvarenDOF::Subimage> subimages;
    for (const QRect &r : tiles) {
        QImage image(r.size(), QImage::Format_RGB32);
        image.fill(qRgb(r.x(), r.y(), 9));
        subimages.emplace_back(image, r.topLeft(), nullptr, nullptr);
    }
    OrthophotoWorldInfo world;
    return std::make_unique<HolmvarenDOF>(std::move(subimages), world, QStringLiteral("dof"));
}

// A mesh whose vertices lie at the given orthophoto pixels.
HolmvarenMesh::Ptr meshAt(const HolmvarenDOF &dof, const std::vector<QPointF> &pixels,
                          const std::vector<HolmvarenMesh::Triangle> &triangles)
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    for (const QPointF &p : pixels) {
        const QPointF w = dof.worldInfo().pixelToWorld(p);
        mesh->addPoint(pointAt({float(w.x()), float(w.y()), 3.f}, {0, 0, 0}), false);
    }
    mesh->resetHistory();
    mesh->triangles() = triangles;
    return mesh;
}

std::vector<std::vector<std::uint64_t>> textureLists(const HolmvarenMesh &mesh)
{
    std::vector<std::vector<std::uint64_t>> lists;
    for (const auto &t : mesh.textures())
        lists.push_back(t.triangles);
    return lists;
}

std::array<float, 2> uvOf(const HolmvarenMesh &mesh, std::size_t triangle, int corner)
{
    const auto &uv = mesh.uvPosition(mesh.triangleUvId(triangle)[std::size_t(corner)]);
    return {uv.u, uv.v};
}

TEST(MeshTexturizerDof, DrapingCases)
{
    const QRect left(0, 0, 10, 10), right(10, 0, 10, 10);
    struct Case
    {
        const char *name;
        std::vector<QRect> tiles;
        std::vector<QPointF> pixels;
        // Expected triangle list of every texture (the fallback last).
        std::vector<std::vector<std::uint64_t>> lists;
        // Expected coordinate of triangle 0's corners.
        std::array<std::array<float, 2>, 3> uv;
    };
    const Case cases[] = {
        {"no tiles", {}, {{2, 2}, {8, 2}, {2, 8}}, {{0}}, {{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}}},
        {"inside one tile", {left}, {{2, 2}, {8, 2}, {2, 8}}, {{0}, {}}, {{{0.2f, 0.8f}, {0.8f, 0.8f}, {0.2f, 0.2f}}}},
        // x = 10 lies on both tiles' shared edge: the first tile takes it.
        {"shared edge", {left, right}, {{10, 2}, {8, 2}, {8, 8}}, {{0}, {}, {}},
         {{{1.0f, 0.8f}, {0.8f, 0.8f}, {0.8f, 0.2f}}}},
        // The outside corner at x = 16 leaves 64 % of the triangle in the tile: moved onto it.
        {"straddling 64 %", {left}, {{6, 1}, {6, 9}, {16, 5}}, {{0}, {}}, {{{0.6f, 0.9f}, {0.6f, 0.1f}, {1.6f, 0.5f}}}},
        // At x = 21 only 46 %: it stays with the fallback and its phase-0 coordinates.
        {"straddling 46 %", {left}, {{6, 1}, {6, 9}, {21, 5}}, {{}, {0}}, {{{0.6f, 0.9f}, {0.6f, 0.1f}, {0.5f, 0.5f}}}},
        // Corners in two tiles: the tile that overlaps most, the other corner re-made in it.
        {"two tiles", {left, right}, {{2, 2}, {2, 8}, {12, 5}}, {{0}, {}, {}},
         {{{0.2f, 0.8f}, {0.2f, 0.2f}, {1.2f, 0.5f}}}},
    };
    for (const Case &c : cases) {
        const auto dof = orthophoto(c.tiles);
        const auto mesh = meshAt(*dof, c.pixels, {{0, 1, 2}});
        MeshTexturizerDof job;
        job.setOrthophoto(dof.get());
        job.setMesh(mesh.get());
        ASSERT_TRUE(job.isValid());
        job.run(nullptr);
        EXPECT_EQ(textureLists(*mesh), c.lists) << c.name;
        ASSERT_EQ(mesh->triangleUvIds().size(), 1u) << c.name;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(uvOf(*mesh, 0, k)[0], c.uv[std::size_t(k)][0], 1e-5) << c.name << " corner " << k;
            EXPECT_NEAR(uvOf(*mesh, 0, k)[1], c.uv[std::size_t(k)][1], 1e-5) << c.name << " corner " << k;
        }
        // The fallback texture is last: 1 x 1 and transparent.
        EXPECT_EQ(mesh->textures().back().image->size(), QSize(1, 1)) << c.name;
        EXPECT_EQ(mesh->textures().size(), c.tiles.size() + 1) << c.name;
    }
}

TEST(MeshTexturizerDof, InsideOneTileGivesOneCoordinatePerVertexThenTheFallback)
{
    const auto dof = orthophoto({QRect(0, 0, 10, 10)});
    const auto mesh = meshAt(*dof, {{2, 2}, {8, 2}, {2, 8}, {8, 8}}, {{0, 1, 2}, {1, 3, 2}});
    MeshTexturizerDof job;
    job.setOrthophoto(dof.get());
    job.setMesh(mesh.get());
    job.run(nullptr);
    ASSERT_EQ(mesh->uvPositions().size(), 5u);
    EXPECT_EQ(mesh->uvPosition(4).u, 0.5f);
    EXPECT_EQ(mesh->triangleUvId(1), (HolmvarenMesh::UvTriple{1, 3, 2}));
    EXPECT_EQ(textureLists(*mesh), (std::vector<std::vector<std::uint64_t>>{{0, 1}, {}}));
    // The tile is the texture as it is.
    EXPECT_EQ(mesh->texture(0).image->size(), QSize(10, 10));
}

TEST(MeshTexturizerDof, ReplacesEarlierTexturesAndAStopKeepsThem)
{
    const auto dof = orthophoto({QRect(0, 0, 10, 10), QRect(10, 0, 10, 10)});
    const auto mesh = meshAt(*dof, {{2, 2}, {8, 2}, {2, 8}}, {{0, 1, 2}});
    const auto earlier = [&] {
        mesh->uvPositions() = {{0.1f, 0.2f}, {0.3f, 0.4f}};
        mesh->triangleUvIds() = {{0, 1, 1}};
        mesh->textures().clear();
        mesh->textures().resize(3);
        mesh->texture(2).triangles = {0};
    };
    earlier();
    {
        Approximator::Run run;
        run.control().stop();
        MeshTexturizerDof job;
        job.setOrthophoto(dof.get());
        job.setMesh(mesh.get());
        EXPECT_THROW(job.run(&run.root()), std::runtime_error);
        EXPECT_EQ(mesh->uvPositions().size(), 2u);
        EXPECT_EQ(mesh->textures().size(), 3u);
        EXPECT_EQ(mesh->triangleUvId(0), (HolmvarenMesh::UvTriple{0, 1, 1}));
    }
    Approximator::Run run;
    MeshTexturizerDof job;
    job.setOrthophoto(dof.get());
    job.setMesh(mesh.get());
    job.run(&run.root());
    EXPECT_EQ(textureLists(*mesh), (std::vector<std::vector<std::uint64_t>>{{0}, {}, {}}));
    EXPECT_EQ(mesh->uvPositions().size(), 4u);
}

TEST(MeshTexturizerDof, TriangleNamingAMissingVertexIsRefused)
{
    const auto dof = orthophoto({QRect(0, 0, 10, 10)});
    const auto mesh = meshAt(*dof, {{2, 2}, {8, 2}, {2, 8}}, {{0, 1, 7}});
    mesh->uvPositions() = {{0.1f, 0.2f}};
    MeshTexturizerDof job;
    job.setOrthophoto(dof.get());
    job.setMesh(mesh.get());
    EXPECT_THROW(job.run(nullptr), std::out_of_range);
    EXPECT_EQ(mesh->uvPositions().size(), 1u);
}

} // namespace
