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
