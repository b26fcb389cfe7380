// Script colouring of meshes and clouds from the project's photographs of a
// rendered flat ground.
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"
#include "tests/js/ScriptRunner.h"
#include "tests/mesh/ColoringScene.h"

#include <gtest/gtest.h>

using korvenda::test::ColoringScene;
using korvenda::test::kTryIt;
using korvenda::test::Rgb8;
using korvenda::test::ScriptRunner;

namespace {

template <typename Cloud>
std::shared_ptr<Cloud> cloudAt(const std::vector<Eigen::Vector3f> &positions)
{
    auto cloud = std::make_shared<Cloud>();
    cloud->name = QStringLiteral("ground");
    for (const Eigen::Vector3f &q : positions)
        cloud->addPoint(korvenda::test::pointAt(q, {5, 5, 5}), false);
    cloud->resetHistory();
    return cloud;
}

Rgb8 colourOf(const PointXYZRGBL &p)
{
    return {p.red, p.green, p.blue};
}

// One view over the origin seeing a uniform (40, 160, 220) ground.
struct ScriptScene
{
    ScriptScene() : scene(*runner.project()->imageSet())
    {
        scene.addView(1, 0.0, 0.0, QStringLiteral("view.jpg"));
        scene.renderPixels(1, [](int, int) { return Rgb8{40, 160, 220}; });
    }

    ScriptRunner runner;
    ColoringScene scene;
};

// Vertices 0-2 seen (a triangle around the origin), vertex 3 far outside the
// view but joined to them, vertex 4 far outside and loose.
HolmvarenMesh::Ptr partlySeenMesh()
{
    auto mesh = cloudAt<HolmvarenMesh>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {200, 0, 0}, {300, 0, 0}});
    mesh->triangles() = {{0, 1, 2}, {1, 3, 2}};
    return mesh;
}

TEST(ScriptColorize, MeshOptionsAreChecked)
{
    ScriptScene s;
    auto mesh = partlySeenMesh();
    s.runner.project()->addMesh(mesh);
    const QStringList printed = s.runner.logged(
        kTryIt + QStringLiteral("var m = project.meshes[0];"
                                "tryIt(function () { return m.colorize({interpolationMaxIterations: 'x'}) });"
                                "tryIt(function () { return m.colorize({interpolationTolerance: true}) });"
                                "tryIt(function () { return m.colorize({interpolationEnabled: 1}) });"
                                "tryIt(function () { return m.colorize({blankColor: '0'}) });"
                                "tryIt(function () { return m.colorize({interpolationMaxIterations: -1}) });"
                                "tryIt(function () { return m.colorize({interpolationTolerance: NaN}) });"
                                "tryIt(function () { return m.colorize({blankColor: Infinity}) });"));
    EXPECT_EQ(printed, (QStringList{"TypeError: 'interpolationMaxIterations' is not a number",
                                    "TypeError: 'interpolationTolerance' is not a number",
                                    "TypeError: 'interpolationEnabled' is not a boolean",
                                    "TypeError: 'blankColor' is not a number",
                                    "RangeError: 'interpolationMaxIterations' must be at least 0",
                                    "RangeError: 'interpolationTolerance' must be finite",
                                    "RangeError: 'blankColor' must be finite"}));
    EXPECT_EQ(colourOf(mesh->point(0)), (Rgb8{5, 5, 5}));
}

TEST(ScriptColorize, MeshBlankColourAndInterpolation)
{
    struct Case
    {
        QString options;
        Rgb8 joined, loose;
    };
    const Case cases[] = {
        {QStringLiteral(""), {40, 160, 220}, {0, 0, 0}},
        {QStringLiteral("{blankColor: 0xFFFF0000}"), {40, 160, 220}, {255, 0, 0}},
        {QStringLiteral("{blankColor: 0xFFFF0000, interpolationEnabled: false}"), {255, 0, 0}, {255, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options.toStdString());
        ScriptScene s;
        auto mesh = partlySeenMesh();
        s.runner.project()->addMesh(mesh);
        EXPECT_EQ(s.runner.logged(kTryIt + QStringLiteral("tryIt(function () { return project.meshes[0].colorize(%1) });")
                                               .arg(c.options)),
                  QStringList{"ok undefined"});
        for (int i = 0; i < 3; ++i)
            EXPECT_LE(std::abs(mesh->point(std::size_t(i)).green - 160), 3) << i;
        const Rgb8 joined = colourOf(mesh->point(3));
        for (int k = 0; k < 3; ++k)
            EXPECT_LE(std::abs(joined[k] - c.joined[k]), 3) << k;
        EXPECT_EQ(colourOf(mesh->point(4)), c.loose);
    }
}

TEST(ScriptColorize, PointCloudAndErrors)
{
    ScriptScene s;
    auto cloud = cloudAt<HolmvarenPointCloud>({{0.5f, 0.5f, 0.f}, {400.f, 0.f, 0.f}});
    s.runner.project()->addPointCloud(cloud);
    EXPECT_EQ(s.runner.logged(kTryIt + QStringLiteral("tryIt(function () { return project.pointClouds[0].colorize() });")),
              QStringList{"ok undefined"});
    const Rgb8 seen = colourOf(cloud->point(0));
    for (int k = 0; k < 3; ++k)
        EXPECT_LE(std::abs(seen[k] - Rgb8{40, 160, 220}[k]), 3) << k;
    EXPECT_EQ(colourOf(cloud->point(1)), (Rgb8{5, 5, 5}));

    // A view the image set has no record of: the run's exception becomes an Error.
    Bundle::View stray;
    stray.id_view = 9;
    s.runner.project()->imageSet()->bundle()->views[9] = stray;
    EXPECT_EQ(s.runner.logged(kTryIt + QStringLiteral("tryIt(function () { return project.pointClouds[0].colorize() });")),
              QStringList{"Error: map::at"});
}

} // namespace
