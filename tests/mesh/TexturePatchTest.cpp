// Patch extraction and atlas building: known answers for the patch image
// and its coordinates, the adjustments, and the texture data of the mesh.
// oneTBB before Qt: TBB declares members named emit.
#include "mesh/TextureAtlasBuilding.h"
#include "mesh/TexturePatchExtraction.h"

#include "camera/AbstractImageContainer.h"
#include "tests/mesh/ColoringScene.h"

#include <gtest/gtest.h>

namespace {

using korvenda::test::pointAt;

// A mesh of the given vertex count (positions unused: projections are given).
HolmvarenMesh::Ptr meshOf(std::size_t vertices, const std::vector<HolmvarenMesh::Triangle> &triangles)
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    for (std::size_t i = 0; i < vertices; ++i)
        mesh->addPoint(pointAt({float(i), 0.f, 0.f}, {0, 0, 0}), false);
    mesh->resetHistory();
    mesh->triangles() = triangles;
    return mesh;
}

Patch patchOf(std::uint16_t label, std::vector<std::uint32_t> faces)
{
    Patch p;
    p.label = label;
    p.faces = std::move(faces);
    return p;
}

TextureRgbImage photograph(int w, int h, const std::function<mvg::image::RGBColor(int x, int y)> &colour)
{
    TextureRgbImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image(y, x) = colour(x, y);
    return image;
}

mvg::image::RGBColor gradientColour(int x, int y)
{
    return mvg::image::RGBColor((unsigned char)(x % 256), (unsigned char)(y % 256), 77);
}

TEST(TexturePatch, SizeAndCoordinatesOfTheBoundsExample)
{
    const auto mesh = meshOf(3, {{0, 1, 2}});
    const PatchProjection projection{{0, {100.f, 50.f}}, {1, {119.f, 50.f}}, {2, {100.f, 59.f}}};
    const TexturePatch t =
        renderPatchTexture(patchOf(1, {0}), *mesh, projection, photograph(200, 100, gradientColour), nullptr, 10);
    EXPECT_EQ(t.image.size(), QSize(40, 30));
    EXPECT_FLOAT_EQ(t.textureCoordinates.at(0)[0], 0.2625f);
    EXPECT_FLOAT_EQ(t.textureCoordinates.at(0)[1], 0.65f);
    // Covered texels are the photograph's pixels; the corner beyond the gutter stays transparent.
    EXPECT_EQ(t.image.pixel(101 - 90, 51 - 40), qRgba(101, 51, 77, 255));
    EXPECT_EQ(t.image.pixel(0, 0), 0u);
}

TEST(TexturePatch, AdjustmentsAndClamping)
{
    const auto mesh = meshOf(3, {{0, 1, 2}});
    const PatchProjection projection{{0, {10.f, 10.f}}, {1, {30.f, 10.f}}, {2, {10.f, 30.f}}};
    const auto plain = [](int, int) { return mvg::image::RGBColor(20, 240, 128); };
    const auto image = photograph(50, 50, plain);
    const VertexColorAdjustments zero{{0, {0, 0, 0}}, {1, {0, 0, 0}}, {2, {0, 0, 0}}};
    const VertexColorAdjustments shift{{0, {-30, 30, 5}}, {1, {-30, 30, 5}}, {2, {-30, 30, 5}}};
    const VertexColorAdjustments ramp{{0, {0, 0, 0}}, {1, {0, 0, 100}}, {2, {0, 0, 0}}};
    struct Case
    {
        const char *name;
        const VertexColorAdjustments *adjustments;
        QPoint texel;
        QRgb expected;
    };
    // Texel (x - left, y - top) with left = top = 0: the pixel (12, 12) sits
    // near corner 0, (27, 11) where corner 1 weighs 0.875.
    const Case cases[] = {
        {"no adjustments", nullptr, {12, 12}, qRgba(20, 240, 128, 255)},
        {"zero adjustments", &zero, {12, 12}, qRgba(20, 240, 128, 255)},
        {"clamped at 0 and 255", &shift, {12, 12}, qRgba(0, 255, 133, 255)},
        {"interpolated over the face", &ramp, {27, 11}, qRgba(20, 240, 215, 255)},
    };
    for (const Case &c : cases) {
        const TexturePatch t = renderPatchTexture(patchOf(1, {0}), *mesh, projection, image, c.adjustments, 10);
        EXPECT_EQ(t.image.pixel(c.texel), c.expected) << c.name;
    }
}

TEST(TexturePatch, MissingAdjustmentIsMapAt)
{
    const auto mesh = meshOf(3, {{0, 1, 2}});
    const PatchProjection projection{{0, {10.f, 10.f}}, {1, {30.f, 10.f}}, {2, {10.f, 30.f}}};
    const VertexColorAdjustments partial{{0, {0, 0, 0}}, {1, {0, 0, 0}}};
    EXPECT_THROW(renderPatchTexture(patchOf(1, {0}), *mesh, projection, photograph(50, 50, gradientColour), &partial, 10),
                 std::out_of_range);
}

TEST(TexturePatch, OnePixelPatchAndPixelsOffThePhotograph)
{
    const auto mesh = meshOf(3, {{0, 1, 2}});
    // All corners round to one pixel: a 21 x 21 image. The face covers no
    // pixel centre, so it writes nothing and the gutter has nothing to grow.
    const PatchProjection dot{{0, {4.9f, 5.0f}}, {1, {5.3f, 5.0f}}, {2, {5.0f, 5.4f}}};
    const TexturePatch t = renderPatchTexture(patchOf(1, {0}), *mesh, dot, photograph(20, 20, gradientColour), nullptr, 10);
    EXPECT_EQ(t.image.size(), QSize(21, 21));
    QImage transparent(21, 21, QImage::Format_ARGB32);
    transparent.fill(0);
    EXPECT_EQ(t.image, transparent);
    // A face reaching past the photograph's right edge: those texels are not read.
    const PatchProjection edge{{0, {15.f, 2.f}}, {1, {20.4f, 2.f}}, {2, {15.f, 8.f}}};
    const TexturePatch e = renderPatchTexture(patchOf(1, {0}), *mesh, edge, photograph(20, 20, gradientColour), nullptr, 0);
    EXPECT_EQ(qAlpha(e.image.pixel(19 - 15, 2 - 2)), 255);
    EXPECT_EQ(e.image.pixel(20 - 15, 2 - 2), 0u);
}

TEST(TextureAtlases, UnseenMeshGetsOneTransparentTexture)
{
    const auto mesh = meshOf(4, {{0, 1, 2}, {1, 3, 2}});
    const std::vector<Patch> patches{patchOf(NoViewLabel, {0, 1})};
    const std::vector<TexturePatch> texturePatches(1);
    MeshTextureData data = assembleTextureAtlases(patches, texturePatches, {}, mesh->triangles(), 0, nullptr);
    ASSERT_EQ(data.textures.size(), 1u);
    EXPECT_EQ(data.textures[0].image->size(), QSize(1, 1));
    EXPECT_EQ(qAlpha(data.textures[0].image->image().pixel(0, 0)), 0);
    EXPECT_EQ(data.textures[0].triangles, (std::vector<std::uint64_t>{0, 1}));
    ASSERT_EQ(data.uvPositions.size(), 1u);
    EXPECT_EQ(data.uvPositions[0].u, 0.5f);
    EXPECT_EQ(data.uvPositions[0].v, 0.5f);
    for (const auto &triple : data.triangleUvIds)
        EXPECT_EQ(triple, (HolmvarenMesh::UvTriple{0, 0, 0}));
}

// Two patches of one and two triangles sharing the vertices 1 and 2.
struct TwoPatches
{
    HolmvarenMesh::Ptr mesh = meshOf(5, {{0, 1, 2}, {1, 3, 2}, {3, 4, 2}});
    std::vector<Patch> patches{patchOf(1, {0}), patchOf(2, {1, 2}), patchOf(NoViewLabel, {})};
    std::vector<TexturePatch> texturePatches;

    TwoPatches()
    {
        TexturePatch a;
        a.image = QImage(21, 21, QImage::Format_ARGB32);
        a.image.fill(qRgba(200, 10, 10, 255));
        a.textureCoordinates = {{0, {0.f, 0.f}}, {1, {1.f, 1.f}}, {2, {0.5f, 0.5f}}};
        TexturePatch b;
        b.image = QImage(30, 20, QImage::Format_ARGB32);
        b.image.fill(qRgba(10, 10, 200, 255));
        b.textureCoordinates = {{1, {0.f, 1.f}}, {2, {0.25f, 0.5f}}, {3, {1.f, 0.f}}, {4, {0.5f, 0.f}}};
        texturePatches = {a, b, TexturePatch()};
    }

    TextureAtlasData atlas(std::uint64_t w, std::uint64_t h) const
    {
        TextureAtlasData data;
        data.width = w;
        data.height = h;
        data.patch_positions[0] = PatchPosition{QRect(0, 0, 21, 21)};
        data.patch_positions[1] = PatchPosition{QRect(22, 0, 30, 20)};
        return data;
    }
};

TEST(TextureAtlases, CoordinatesInTheAtlasAndPerPatchVertices)
{
    TwoPatches s;
    MeshTextureData data = assembleTextureAtlases(s.patches, s.texturePatches, {s.atlas(64, 64)},
                                                  s.mesh->triangles(), 0, nullptr);
    ASSERT_EQ(data.textures.size(), 2u);
    EXPECT_EQ(data.textures[0].triangles, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_TRUE(data.textures[1].triangles.empty());
    // Patch 0 at (0, 0, 21 x 21) in 64 x 64: (0, 0) -> (0, 1 - 21/64), (1, 1) -> (21/64, 1).
    EXPECT_FLOAT_EQ(data.uvPositions[0].u, 0.f);
    EXPECT_FLOAT_EQ(data.uvPositions[0].v, 1.f - 21.f / 64.f);
    EXPECT_FLOAT_EQ(data.uvPositions[1].u, 21.f / 64.f);
    EXPECT_FLOAT_EQ(data.uvPositions[1].v, 1.f);
    // Vertex 1 has one coordinate per patch and each triangle uses its own.
    EXPECT_EQ(data.triangleUvIds[0], (HolmvarenMesh::UvTriple{0, 1, 2}));
    EXPECT_EQ(data.triangleUvIds[1], (HolmvarenMesh::UvTriple{3, 5, 4}));
    EXPECT_FLOAT_EQ(data.uvPositions[3].u, 22.f / 64.f);
    EXPECT_EQ(data.uvPositions.size(), 3u + 4u + 1u);
    const QImage image = data.textures[0].image->image();
    // The atlas is stored as JPEG: colours within a few levels.
    const auto near = [&](QPoint p, QRgb expected) {
        const QRgb c = image.pixel(p);
        return std::abs(qRed(c) - qRed(expected)) <= 4 && std::abs(qGreen(c) - qGreen(expected)) <= 4 &&
               std::abs(qBlue(c) - qBlue(expected)) <= 4;
    };
    EXPECT_TRUE(near({5, 5}, qRgb(200, 10, 10)));
    EXPECT_TRUE(near({30, 5}, qRgb(10, 10, 200)));
    EXPECT_TRUE(near({60, 60}, qRgb(0, 0, 0)));
}

TEST(TextureAtlases, LevelOneHalvesTheImageAndKeepsCoordinates)
{
    TwoPatches s;
    const auto full = assembleTextureAtlases(s.patches, s.texturePatches, {s.atlas(2000, 1000)}, s.mesh->triangles(), 0,
                                             nullptr);
    const auto half = assembleTextureAtlases(s.patches, s.texturePatches, {s.atlas(2000, 1000)}, s.mesh->triangles(), 1,
                                             nullptr);
    EXPECT_EQ(full.textures[0].image->size(), QSize(2000, 1000));
    EXPECT_EQ(half.textures[0].image->size(), QSize(1000, 500));
    ASSERT_EQ(full.uvPositions.size(), half.uvPositions.size());
    for (std::size_t i = 0; i < full.uvPositions.size(); ++i) {
        EXPECT_EQ(full.uvPositions[i].u, half.uvPositions[i].u);
        EXPECT_EQ(full.uvPositions[i].v, half.uvPositions[i].v);
    }
}

TEST(TextureAtlases, PatchWithoutAPlaceJoinsTheTransparentTexture)
{
    TwoPatches s;
    struct Case
    {
        const char *name;
        bool placeSecond;
        QSize secondImage;
    };
    const Case cases[] = {{"not placed", false, {30, 20}}, {"size differs from its place", true, {31, 20}}};
    for (const Case &c : cases) {
        auto atlas = s.atlas(64, 64);
        if (!c.placeSecond)
            atlas.patch_positions.erase(1);
        auto texturePatches = s.texturePatches;
        texturePatches[1].image = texturePatches[1].image.copy(QRect(QPoint(0, 0), c.secondImage));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const auto data = assembleTextureAtlases(s.patches, texturePatches, {atlas}, s.mesh->triangles(), 0, nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_NE(out.find("Patch 1 "), std::string::npos) << c.name << out;
        ASSERT_EQ(data.textures.size(), 2u) << c.name;
        EXPECT_EQ(data.textures[0].triangles, (std::vector<std::uint64_t>{0})) << c.name;
        EXPECT_EQ(data.textures[1].triangles, (std::vector<std::uint64_t>{1, 2})) << c.name;
        const auto n = std::uint32_t(data.uvPositions.size() - 1);
        EXPECT_EQ(data.triangleUvIds[1], (HolmvarenMesh::UvTriple{n, n, n})) << c.name;
    }
}

TEST(TextureAtlases, ReplacingAnnouncesTheChange)
{
    TwoPatches s;
    int textures = 0, model = 0;
    QObject::connect(s.mesh.get(), &HolmvarenMesh::texturesChanged, [&] { ++textures; });
    QObject::connect(s.mesh.get(), &HolmvarenCloud::cloudModelChanged, [&](HolmvarenCloud::ChangeTypes change) {
        EXPECT_EQ(int(change), 0x1F);
        ++model;
    });
    replaceMeshTextureData(*s.mesh, assembleTextureAtlases(s.patches, s.texturePatches, {s.atlas(64, 64)},
                                                            s.mesh->triangles(), 0, nullptr));
    EXPECT_EQ(s.mesh->textures().size(), 2u);
    EXPECT_EQ(s.mesh->triangleUvIds().size(), 3u);
    EXPECT_EQ(textures, 1);
    EXPECT_EQ(model, 1);
}

} // namespace
