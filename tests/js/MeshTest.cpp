#include "crs/CsHandler.h"
#include "io/registry/FormatRegistry.h"
#include "js/ScriptProgress.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenProject.h"
#include "tests/js/ScriptRunner.h"
#include "tests/model/CloudTestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using korvenda::test::quoted;
using korvenda::test::ScriptRunner;
using korvenda::test::kTryIt;

namespace {

// A unit square of two triangles, as ASCII PLY.
void writeSquarePly(const QString &path)
{
    korvenda::test::writeFile(path, "ply\n"
                                    "format ascii 1.0\n"
                                    "element vertex 4\n"
                                    "property float x\nproperty float y\nproperty float z\n"
                                    "element face 2\n"
                                    "property list uchar int vertex_indices\n"
                                    "end_header\n"
                                    "0 0 0\n1 0 0\n1 1 0.5\n0 1 0.5\n"
                                    "3 0 1 2\n3 0 2 3\n");
}

HolmvarenMesh::Ptr loadMesh(const QString &path)
{
    Holmvaren::js::ScriptProgress progress;
    HolmvarenMesh::Ptr mesh;
    HolmvarenMesh::load(meshFormatForFile(path), mesh, path, &progress.proxy, CsHandler::defaultHandler());
    return mesh;
}

// A flat 2 x 2 node surface model of two triangles, cell size 1.
HolmvarenMeshCloud::Ptr squareSurface(const QString &name)
{
    auto model = std::make_shared<HolmvarenMeshCloud>();
    model->name = name;
    for (const auto &[x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}})
        model->addPoint(korvenda::test::makePoint(float(x), float(y), 2.0f), false);
    model->triangles() = {{0, 1, 2}, {0, 2, 3}};
    model->setGridCellSize(1.0f);
    model->resetHistory();
    model->rebuildGrid();
    return model;
}

} // namespace

TEST(ScriptMesh, ListsMeshesButNotSurfaceModelsAndSavesThem)
{
    korvenda::test::TempDir dir;
    writeSquarePly(dir.filePath("square.ply"));
    ScriptRunner runner;
    const auto dsm = std::make_shared<HolmvarenMeshCloud>();
    dsm->name = QStringLiteral("surface");
    runner.project()->addMesh(dsm);
    const HolmvarenMesh::Ptr square = loadMesh(dir.filePath("square.ply"));
    ASSERT_TRUE(square);
    runner.project()->addMesh(square);

    EXPECT_EQ(runner.logged(QStringLiteral("var m = project.meshes[0];"
                                           "console.log(project.meshes.length, m.name, m.size, project.meshes[0] === m);"
                                           "m.name = 'roof';"
                                           "console.log(m.save(%1), m.save(%2), m.save(%3));")
                                .arg(quoted(dir.filePath("out.ply")), quoted(dir.filePath("out.stl")),
                                     quoted(dir.filePath("out.obj")))),
              (QStringList{"1 square 2 true", "true true true"}));
    EXPECT_EQ(square->name, QStringLiteral("roof"));
    // Binary STL: an 84-byte header and 50 bytes a triangle (we write STL only).
    EXPECT_EQ(QFileInfo(dir.filePath("out.stl")).size(), 84 + 2 * 50);
    for (const char *name : {"out.ply", "out.obj"}) {
        const HolmvarenMesh::Ptr back = loadMesh(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(back->triangles().size(), 2u) << name;
    }

    // A mesh the program adds gets a wrapper at once, after the existing one.
    const HolmvarenMesh::Ptr copy = loadMesh(dir.filePath("out.ply"));
    runner.project()->addMesh(copy);
    EXPECT_EQ(runner.logged(QStringLiteral("var all = project.meshes;"
                                           "console.log(all.length, all[0] === m, all[1].name, all[1].size);")),
              QStringList{"2 true out 2"});
}

// Argument errors and the behaviour of a wrapper whose mesh left the project.
TEST(ScriptMesh, RaisesClearErrorsAndRemovesOnlyItsMesh)
{
    korvenda::test::TempDir dir;
    writeSquarePly(dir.filePath("square.ply"));
    ScriptRunner runner;
    const auto dsm = std::make_shared<HolmvarenMeshCloud>();
    runner.project()->addMesh(dsm);
    runner.project()->addMesh(loadMesh(dir.filePath("square.ply")));
    const QStringList printed = runner.logged(
        kTryIt + QStringLiteral("var m = project.meshes[0];"
                                "tryIt(function () { return m.save(%1) });"
                                "m.remove();"
                                "console.log(project.meshes.length, JSON.stringify(m.name));"
                                "m.name = 'x';"
                                "tryIt(function () { return m.size });"
                                "tryIt(function () { return m.save(%2) });"
                                "tryIt(function () { return m.remove() });")
                     .arg(quoted(dir.filePath("out.docx")), quoted(dir.filePath("gone.ply"))));
    const QString gone = QStringLiteral("ReferenceError: This object is no longer referencing valid C++ object");
    EXPECT_EQ(printed, (QStringList{"Error: Mesh - Unsupported format", "0 \"\"", gone, gone, gone}));
    ASSERT_EQ(runner.project()->meshes().size(), 1u);
    EXPECT_EQ(runner.project()->meshes()[0], dsm);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out.docx")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("gone.ply")));
}

TEST(ScriptDigitalSurfaceModel, ListsSavesAndRemovesSurfaceModelsApartFromMeshes)
{
    korvenda::test::TempDir dir;
    writeSquarePly(dir.filePath("square.ply"));
    ScriptRunner runner;
    const HolmvarenMesh::Ptr square = loadMesh(dir.filePath("square.ply"));
    runner.project()->addMesh(square);
    runner.project()->addMesh(squareSurface(QStringLiteral("ground")));
    const QStringList printed = runner.logged(
        kTryIt + QStringLiteral("var d = project.digitalSurfaceModels[0];"
                                "console.log(project.digitalSurfaceModels.length, project.meshes.length, d.name, d.size,"
                                " project.digitalSurfaceModels[0] === d);"
                                "d.name = 'terrain';"
                                "console.log(d.save(%1), d.save(%3));"
                                "tryIt(function () { return d.save(%2) });"
                                "var m = project.meshes[0]; d.remove();"
                                "console.log(project.digitalSurfaceModels.length, project.meshes.length,"
                                " project.meshes[0] === m, JSON.stringify(d.name));"
                                "tryIt(function () { return d.size });"
                                "tryIt(function () { return d.save(%1) });"
                                "tryIt(function () { return d.remove() });")
                     .arg(quoted(dir.filePath("terrain.ply")), quoted(dir.filePath("terrain.las")),
                          quoted(dir.filePath("terrain.tif"))));
    const QString gone = QStringLiteral("ReferenceError: This object is no longer referencing valid C++ object");
    EXPECT_EQ(printed, (QStringList{"1 1 ground 2 true", "true true", "Error: Mesh - Unsupported format",
                                    "0 1 true \"\"", gone, gone, gone}));
    const HolmvarenMesh::Ptr back = loadMesh(dir.filePath("terrain.ply"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->triangles().size(), 2u);
    EXPECT_EQ(back->name, QStringLiteral("terrain"));
    // ".tif" writes the height grid, which loads back as a surface model.
    const auto grid = std::dynamic_pointer_cast<HolmvarenMeshCloud>(loadMesh(dir.filePath("terrain.tif")));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->heightGrid().rows(), 2);
    EXPECT_EQ(grid->heightGrid().cols(), 2);
    ASSERT_EQ(runner.project()->meshes().size(), 1u);
    EXPECT_EQ(runner.project()->meshes()[0], square);
}

// simplify: the options, their errors, and the new mesh in the project.
TEST(ScriptMesh, SimplifyAddsASmallerCopy)
{
    ScriptRunner runner;
    // A 26 x 21 node height field: 1000 triangles.
    auto source = std::make_shared<HolmvarenMesh>();
    source->name = QStringLiteral("terrain");
    for (int j = 0; j < 21; ++j)
        for (int i = 0; i < 26; ++i)
            source->addPoint(korvenda::test::makePoint(float(i), float(j), std::sin(i / 3.0f) * std::cos(j / 4.0f)), false);
    for (std::uint32_t j = 0; j < 20; ++j) {
        for (std::uint32_t i = 0; i < 25; ++i) {
            const std::uint32_t a = j * 26 + i;
            source->triangles().push_back({a, a + 1, a + 27});
            source->triangles().push_back({a, a + 27, a + 26});
        }
    }
    source->resetHistory();
    runner.project()->addMesh(source);

    const QStringList printed = runner.logged(
        kTryIt + QStringLiteral("var m = project.meshes[0];"
                                "tryIt(function () { return m.simplify() });"
                                "tryIt(function () { return m.simplify({}) });"
                                "tryIt(function () { return m.simplify({simplificationFactor: 'abc'}) });"
                                "tryIt(function () { return m.simplify({maxTriangles: 'abc'}) });"
                                "tryIt(function () { return m.simplify({maxTriangles: -1}) });"
                                "tryIt(function () { return m.simplify({simplificationFactor: NaN}) });"
                                "tryIt(function () { return m.simplify({simplificationFactor: Infinity}) });"
                                "console.log(project.meshes.length);"
                                "var half = m.simplify({simplificationFactor: 0.5});"
                                "var capped = m.simplify({simplificationFactor: 0.5, maxTriangles: 300});"
                                "console.log(half.name, half.size <= 500 && half.size >= 490,"
                                "            capped.size <= 300 && capped.size >= 290, m.size);"
                                "console.log(project.meshes.length, project.meshes[1] === half, project.meshes[2] === capped);"));
    EXPECT_EQ(printed, (QStringList{"TypeError: Either 'maxTriangles' or 'simplificationFactor' must be provided",
                                    "TypeError: Either 'maxTriangles' or 'simplificationFactor' must be provided",
                                    "TypeError: 'simplificationFactor' is not a number",
                                    "TypeError: 'maxTriangles' is not a number",
                                    "RangeError: 'maxTriangles' must be at least 0",
                                    "RangeError: 'simplificationFactor' must be finite",
                                    "RangeError: 'simplificationFactor' must be finite", "1", "terrain true true 1000",
                                    "3 true true"}));
    EXPECT_EQ(source->triangles().size(), 1000u);
}
