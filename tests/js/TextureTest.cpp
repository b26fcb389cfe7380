// Script texturing of meshes and surface models from the project's
// photographs of a rendered ground.
#include "camera/AbstractImageContainer.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenProject.h"
#include "tests/common/TestHelpers.h"
#include "tests/js/ScriptRunner.h"
#include "tests/mesh/ColoringScene.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using korvenda::test::ColoringScene;
using korvenda::test::kTryIt;
using korvenda::test::Rgb8;
using korvenda::test::ScriptRunner;

namespace {

// Four views over a 20 x 20 ground.
struct TextureScene
{
    TextureScene() : scene(*runner.project()->imageSet())
    {
        const double centres[4][2] = {{-4, -3}, {4, -3}, {-4, 3}, {4, 4}};
        for (Bundle::Id id = 0; id < 4; ++id) {
            scene.addView(id + 1, centres[id][0], centres[id][1], QStringLiteral("v%1.jpg").arg(id));
            scene.renderView(id + 1, [](double x, double y) {
                return Rgb8{int(128 + 90 * std::sin(0.7 * x)), int(128 + 90 * std::cos(0.5 * y)), 60};
            });
        }
    }

    template <typename Mesh>
    std::shared_ptr<Mesh> addGround()
    {
        const auto grid = korvenda::test::groundGridMesh(21, 1.f, -10.f, -8.f);
        auto mesh = std::make_shared<Mesh>();
        mesh->name = QStringLiteral("ground");
        for (std::size_t i = 0; i < grid->size(); ++i)
            mesh->addPoint(grid->point(i), false);
        mesh->triangles() = grid->triangles();
        mesh->resetHistory();
        runner.project()->addMesh(mesh);
        return mesh;
    }

    ScriptRunner runner;
    ColoringScene scene;
};

std::vector<QSize> atlasSizes(const HolmvarenMesh &mesh)
{
    std::vector<QSize> sizes;
    for (const auto &t : mesh.textures())
        sizes.push_back(t.image->size());
    return sizes;
}

TEST(ScriptTexture, OptionsAreChecked)
{
    TextureScene s;
    const auto mesh = s.addGround<HolmvarenMesh>();
    const QStringList printed = s.runner.logged(
        kTryIt + QStringLiteral("var m = project.meshes[0];"
                                "tryIt(function () { return m.calculateTexture({level: 3}) });"
                                "tryIt(function () { return m.calculateTexture({level: 'Full'}) });"
                                "tryIt(function () { return m.calculateTexture({photoconsistencyCheck: 1}) });"
                                "tryIt(function () { return m.calculateTexture({colorCorrection: 'yes'}) });"
                                "tryIt(function () { return m.calculateTexture({level: -1, colorCorrection: 0}) });"));
    EXPECT_EQ(printed, (QStringList{"TypeError: 'level' is not a TextureResolutionLevel",
                                    "TypeError: 'level' is not a TextureResolutionLevel",
                                    "TypeError: 'photoconsistencyCheck' is not a boolean",
                                    "TypeError: 'colorCorrection' is not a boolean",
                                    "TypeError: 'level' is not a TextureResolutionLevel"}));
    EXPECT_FALSE(mesh->hasTextures());
}

TEST(ScriptTexture, HalfLevelAndSurfaceModel)
{
    TextureScene s;
    const auto mesh = s.addGround<HolmvarenMesh>();
    const auto dsm = s.addGround<HolmvarenMeshCloud>();
    EXPECT_EQ(s.runner.logged(kTryIt + QStringLiteral(
                                           "var m = project.meshes[0];"
                                           "tryIt(function () { return m.calculateTexture({colorCorrection: false}) });")),
              QStringList{"ok undefined"});
    const auto full = atlasSizes(*mesh);
    ASSERT_GE(full.size(), 2u);
    EXPECT_EQ(s.runner.logged(kTryIt + QStringLiteral("tryIt(function () { return project.meshes[0].calculateTexture("
                                                      "{level: TextureResolutionLevel.Half, colorCorrection: false,"
                                                      " photoconsistencyCheck: false}) });")),
              QStringList{"ok undefined"});
    const auto half = atlasSizes(*mesh);
    ASSERT_EQ(half.size(), full.size());
    for (std::size_t k = 0; k + 1 < full.size(); ++k)
        EXPECT_EQ(half[k], full[k] / 2) << k;

    EXPECT_EQ(s.runner.logged(kTryIt + QStringLiteral(
                                           "tryIt(function () { return project.digitalSurfaceModels[0].calculateTexture() });")),
              QStringList{"ok undefined"});
    EXPECT_GE(dsm->textures().size(), 2u);
    EXPECT_EQ(dsm->triangleUvIds().size(), dsm->triangles().size());
}

TEST(ScriptTexture, FailureBecomesAnError)
{
    TextureScene s;
    const auto mesh = s.addGround<HolmvarenMesh>();
    // View ids must fit the 16-bit face labels.
    s.scene.addView(70000, 0.0, 0.0, QStringLiteral("far.jpg"));
    EXPECT_EQ(s.runner.logged(kTryIt + QStringLiteral("tryIt(function () { return project.meshes[0].calculateTexture() });")),
              QStringList{"Error: View 70000 cannot be textured from: view ids must be below 65535"});
    EXPECT_FALSE(mesh->hasTextures());
}

// Open3D reads the saved OBJ, its materials and atlases; the atlas colour at
// each textured triangle's centroid is compared with the rendered ground.
TEST(ScriptTexture, SavedObjReadsBackInOpen3d)
{
    KORVENDA_PYTHON_OR_SKIP(python, "open3d", "numpy");
    korvenda::test::TempDir dir;
    TextureScene s;
    const auto mesh = s.addGround<HolmvarenMesh>();
    const QString path = dir.filePath("m.obj");
    EXPECT_EQ(s.runner.logged(kTryIt + QStringLiteral("var m = project.meshes[0]; m.calculateTexture();"
                                                      "tryIt(function () { return m.save('%1') });")
                                           .arg(path)),
              QStringList{"ok true"});
    const QString script = QStringLiteral(R"(
import json, sys
import numpy as np
import open3d as o3d
m = o3d.io.read_triangle_mesh(sys.argv[1], enable_post_processing=False)
v = np.asarray(m.vertices)
t = np.asarray(m.triangles)
uv = np.asarray(m.triangle_uvs).reshape(-1, 3, 2)
ids = np.asarray(m.triangle_material_ids)
tex = [None if i.is_empty() else np.asarray(i) for i in m.textures]
errors = []
textured = 0
for k in range(len(t)):
    img = tex[ids[k]]
    if img is None or img.shape[0] <= 1:
        continue
    textured += 1
    c = v[t[k]].mean(axis=0)
    u, w = uv[k].mean(axis=0)
    h, wd = img.shape[0], img.shape[1]
    px = min(max(int(u * wd), 0), wd - 1)
    # Open3D's loader turns v to count from the image's top row.
    py = min(max(int(w * h), 0), h - 1)
    got = img[py, px, :3].astype(float)
    truth = np.array([int(128 + 90 * np.sin(0.7 * c[0])), int(128 + 90 * np.cos(0.5 * c[1])), 60])
    errors.append(float(np.max(np.abs(got - truth))))
errors.sort()
print(json.dumps({"triangles": len(t), "textures": len(tex), "textured": textured,
                  "empty": sum(1 for i in tex if i is None),
                  "median": errors[len(errors) // 2] if errors else -1,
                  "p95": errors[len(errors) * 95 // 100] if errors else -1}))
)");
    QByteArray output, error;
    ASSERT_EQ(korvenda::test::runTool(python, {"-c", script, path}, &output, &error), 0) << error.toStdString();
    const QJsonObject r = QJsonDocument::fromJson(output.trimmed().split('\n').last()).object();
    ASSERT_FALSE(r.isEmpty()) << output.toStdString();
    EXPECT_EQ(r["triangles"].toInt(), int(mesh->triangles().size()));
    // Open3D puts an empty texture first for faces without a material.
    EXPECT_EQ(r["textures"].toInt(), int(mesh->textures().size()) + 1);
    EXPECT_EQ(r["empty"].toInt(), 1);
    EXPECT_GE(r["textured"].toInt(), 700) << output.toStdString();
    EXPECT_LE(r["median"].toDouble(), 6.0) << output.toStdString();
    EXPECT_LE(r["p95"].toDouble(), 20.0) << output.toStdString();
}

} // namespace
