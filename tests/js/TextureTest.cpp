// Script texturing of meshes and surface models from the project's
// photographs of a rendered ground.
#include "camera/AbstractImageContainer.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenProject.h"
#include "tests/js/ScriptRunner.h"
#include "tests/mesh/ColoringScene.h"

#include <gtest/gtest.h>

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

} // namespace
