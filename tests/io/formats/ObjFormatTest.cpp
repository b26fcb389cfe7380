#include "io/formats/OBJLoadSaveFormat.h"

#include "camera/CompressedRgbaImageContainer.h"
#include "io/formats/TokenReader.h"
#include "tests/common/TestHelpers.h"
#include "tests/io/formats/FormatTestSupport.h"

#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using namespace korvenda::test;

using ObjFormat = OBJLoadSaveFormat<HolmvarenMesh>;

HolmvarenMesh::Ptr loadObj(const QString &path, LoadSaveResult *result = nullptr)
{
    return loadWith<ObjFormat, HolmvarenMesh>(path, result);
}

HolmvarenMesh::Ptr loadObjText(const TempDir &dir, const QByteArray &text, LoadSaveResult *result = nullptr)
{
    const QString path = dir.filePath("in.obj");
    writeFile(path, text);
    return loadObj(path, result);
}

TEST(TokenReader, ReadsChainAndFaceCorners)
{
    TokenReader reader(splitFields("  1.5\t2   x "));
    double a = 0, b = 0, c = 7;
    reader.readDouble(a).readDouble(b);
    EXPECT_TRUE(reader.good());
    reader.readDouble(c);
    EXPECT_FALSE(reader.good());
    EXPECT_FALSE(reader.converted());
    EXPECT_EQ(a, 1.5);
    EXPECT_EQ(b, 2.0);
    EXPECT_EQ(c, 7.0);
    QString s;
    reader.readString(s); // does nothing once a read failed
    EXPECT_TRUE(s.isEmpty());

    struct Case
    {
        const char *field;
        int v, t, n;
    };
    for (const Case &c : {Case{"7", 7, -1, -1}, Case{"7/3", 7, 3, -1}, Case{"7/3/5", 7, 3, 5}, Case{"7//5", 7, -1, 5}}) {
        TokenReader corner(QStringList{c.field});
        const TokenReader::FaceVertex got = corner.readFaceVertex();
        EXPECT_EQ(got.vertex, c.v) << c.field;
        EXPECT_EQ(got.texture, c.t) << c.field;
        EXPECT_EQ(got.normal, c.n) << c.field;
    }
}

TEST(ObjFormat, UntexturedSaveWritesExponentsAndColours)
{
    TempDir dir;
    auto mesh = makeMesh({0, 0, 3}, {pointAt(1, 2, 0, 255, 0, 0), pointAt(0, 0, 0, 128, 255, 0), pointAt(1, 1, 1)},
                         {{0, 1, 2}});
    mesh->name = QStringLiteral("site");
    const QString path = dir.filePath("site.obj");
    LoadSaveOptions options = optionsFor(path);
    ASSERT_EQ(ObjFormat().save(options, *mesh).code, 1);
    const QStringList lines = QString::fromUtf8(readFile(path)).split('\n');
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], "#site");
    EXPECT_EQ(lines[1], "v 1.00000000000000000e+00 2.00000000000000000e+00 3.00000000000000000e+00 1 0 0");
    EXPECT_EQ(lines[2], "v 0.00000000000000000e+00 0.00000000000000000e+00 3.00000000000000000e+00 0.501961 1 0");
    EXPECT_EQ(lines[4], "f 1 2 3");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("site.mtl")));

    const HolmvarenMesh::Ptr back = loadObj(path);
    EXPECT_EQ(back->origin(), (Origin{1, 2, 3}));
    EXPECT_EQ(back->triangles(), mesh->triangles());
    EXPECT_EQ(back->point(0).red, 255);
    EXPECT_EQ(back->point(1).red, 128);
    EXPECT_FALSE(back->hasTextures());
}

TEST(ObjFormat, FacesAreFannedResolvedAndChecked)
{
    TempDir dir;
    const QByteArray vertices("v 0 0 0\nv 1 0 0\nv 1 1 0\n\nv 0 1 0\nv 0 2 0 0.5 0.5\n# comment\n");
    EXPECT_EQ(loadObjText(dir, vertices + "f 1 2 3 4 5\n")->triangles(),
              (std::vector<HolmvarenMesh::Triangle>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}));
    EXPECT_EQ(loadObjText(dir, vertices + "f -3 -2 -1\nf 1//1 2//2 3//3\nf 1 2\n")->triangles(),
              (std::vector<HolmvarenMesh::Triangle>{{2, 3, 4}, {0, 1, 2}}));
    const HolmvarenMesh::Ptr coloured = loadObjText(dir, vertices + "v 1 2 3 4 5\n");
    EXPECT_EQ(coloured->point(4).red, 127);
    EXPECT_EQ(coloured->point(5).red, 127); // a fourth coordinate is no colour

    for (const char *bad : {"f 1 2 6\n", "f 0 1 2\n", "f -6 1 2\n", "v 1 2\n", "vt 0.5\n", "v 1 2 x\n"}) {
        LoadSaveResult result;
        loadObjText(dir, vertices + bad, &result);
        EXPECT_EQ(result.messages, QStringList{"Error loading OBJ mesh - parse error"}) << bad;
    }
}

TEST(ObjFormat, ReadsTheBoxOfAnotherProgram)
{
    KORVENDA_SHARED_DATA_OR_SKIP(folder, "pointclouds/misc/obj");
    const HolmvarenMesh::Ptr box = loadObj(folder + "/box.obj");
    EXPECT_EQ(box->size(), 8u);
    EXPECT_EQ(box->triangles().size(), 12u);
    EXPECT_FALSE(box->hasTextures());
    EXPECT_TRUE(box->hasValidIndices());
    EXPECT_EQ(loadObj(folder + "/no_vertex.obj")->size(), 0u);
    const HolmvarenMesh::Ptr textured = loadObj(folder + "/box_texture.obj");
    EXPECT_TRUE(textured->hasValidIndices());
}

TEST(ObjFormat, TexturedMeshesRoundTripWithMaterialsAndImages)
{
    TempDir dir;
    auto mesh = makeMesh({}, {pointAt(0, 0, 0), pointAt(1, 0, 0), pointAt(0, 1, 0), pointAt(1, 1, 0)},
                         {{0, 1, 2}, {1, 3, 2}});
    mesh->uvPositions() = {{0.5f, 0.5f}, {0, 0}, {1, 0}, {0, 1}, {1, 1}};
    mesh->triangleUvIds() = {{1, 2, 3}, {2, 4, 3}};
    QImage red(4, 4, QImage::Format_RGB888);
    red.fill(Qt::red);
    QImage clear(2, 2, QImage::Format_RGBA8888);
    clear.fill(QColor(0, 0, 255, 128));
    mesh->textures().resize(2);
    mesh->texture(0).image = std::make_unique<CompressedRgbaImageContainer>(red);
    mesh->texture(0).triangles = {0};
    mesh->texture(1).image = std::make_unique<CompressedRgbaImageContainer>(clear);
    mesh->texture(1).triangles = {1};
    const QString path = dir.filePath("site.obj");
    LoadSaveOptions options = optionsFor(path);
    ASSERT_EQ(ObjFormat().save(options, *mesh).code, 1);
    const QByteArray materials = readFile(dir.filePath("site.mtl"));
    EXPECT_TRUE(materials.contains("newmtl TextureAtlas_1001\nKa 1.0 1.0 1.0\n"));
    EXPECT_TRUE(materials.contains("map_Kd site_1001.jpg\n"));
    EXPECT_TRUE(materials.contains("map_Kd site_1002.png\n"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("site_1001.jpg")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("site_1002.png")));
    EXPECT_TRUE(readFile(path).contains("usemtl TextureAtlas_1002\nf 2/3 4/5 3/4\n"));

    const HolmvarenMesh::Ptr back = loadObj(path);
    EXPECT_EQ(back->triangles(), mesh->triangles());
    ASSERT_EQ(back->textures().size(), 2u);
    // The reader's own neutral entry comes first, so every id moves up by one
    // and each corner keeps its coordinates.
    ASSERT_EQ(back->triangleUvIds().size(), 2u);
    for (std::size_t t = 0; t < 2; ++t) {
        for (int c = 0; c < 3; ++c) {
            const HolmvarenMesh::UvPosition &got = back->uvPosition(back->triangleUvId(t)[c]);
            const HolmvarenMesh::UvPosition &want = mesh->uvPosition(mesh->triangleUvId(t)[c]);
            EXPECT_EQ(got.u, want.u);
            EXPECT_EQ(got.v, want.v);
        }
    }
    EXPECT_EQ(back->texture(1).triangles, std::vector<std::uint64_t>{1});
    EXPECT_EQ(back->texture(0).image->width(), 4);
    EXPECT_TRUE(back->texture(1).image->hasAlphaChannel());
    EXPECT_TRUE(back->hasValidIndices());

    // Without its material file the mesh loads untextured.
    QFile::remove(dir.filePath("site.mtl"));
    const HolmvarenMesh::Ptr bare = loadObj(path);
    EXPECT_FALSE(bare->hasTextures());
    EXPECT_TRUE(bare->triangleUvIds().empty());
    EXPECT_EQ(bare->triangles().size(), 2u);
}

TEST(ObjFormat, PartlyTexturedFacesKeepOneUvTriplePerTriangle)
{
    TempDir dir;
    writeFile(dir.filePath("m.mtl"), "newmtl a\nKd 1 0 0\n");
    const HolmvarenMesh::Ptr mesh = loadObjText(dir, "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\n"
                                                     "vt 0 1\nf 1 2 3\nusemtl a\nf 1/1 2/2 3/3\n");
    ASSERT_EQ(mesh->triangles().size(), 2u);
    ASSERT_EQ(mesh->triangleUvIds().size(), 2u);
    EXPECT_EQ(mesh->triangleUvId(0), (HolmvarenMesh::UvTriple{0, 0, 0}));
    EXPECT_EQ(mesh->triangleUvId(1), (HolmvarenMesh::UvTriple{1, 2, 3}));
    ASSERT_EQ(mesh->textures().size(), 1u);
    const QRgb pixel = mesh->texture(0).image->image().pixel(0, 0);
    EXPECT_GT(qRed(pixel), 250);
    EXPECT_LT(qGreen(pixel), 5);
    EXPECT_TRUE(mesh->hasValidIndices());
}

} // namespace
