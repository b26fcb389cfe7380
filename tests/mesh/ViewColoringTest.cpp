// Point-cloud and mesh colouring from photographs of a rendered flat ground
// with known cameras: colours, weights, sampling, occlusion, formats, stop
// and thread-count independence.
#include <tbb/task_arena.h>

#include "core/Approximator.h"
#include "mesh/CloudColorizer.h"
#include "mesh/ViewMeshColorizer.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"
#include "tests/mesh/ColoringScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using korvenda::test::ColoringScene;
using korvenda::test::Rgb8;
using korvenda::test::writeCmykJpeg;

Rgb8 groundColour(double x, double y)
{
    return {int(std::lround(60 + 6 * x)), int(std::lround(60 + 6 * y)), int(std::lround(140 + 2 * (x - y)))};
}

template <typename Cloud>
void addPoints(Cloud &cloud, const std::vector<Eigen::Vector3f> &positions)
{
    for (const Eigen::Vector3f &q : positions)
        cloud.addPoint(korvenda::test::pointAt(q, {1, 2, 3}, 77), false);
    cloud.resetHistory();
}

// A ground grid over [0, n) x [0, n) at spacing 1, triangulated.
HolmvarenMesh::Ptr groundMesh(int n)
{
    return korvenda::test::groundGridMesh(n, 1.f, 0.f, 0.f, {1, 2, 3}, 77);
}

std::vector<MeshVertexColorAccumulator> accumulateViews(ColoringScene &scene, HolmvarenMesh &mesh,
                                                        Approximator::Proxy *proxy = nullptr)
{
    ViewMeshColorizer colorizer(&mesh, &scene.imageSet);
    std::vector<MeshVertexColorAccumulator> acc;
    colorizer.accumulate(acc, proxy);
    return acc;
}

void colorCloud(ColoringScene &scene, HolmvarenCloud &cloud)
{
    Approximator::Run run;
    CloudColorizer(static_cast<HolmvarenPointCloud *>(&cloud), &scene.imageSet).run(run.root());
}

Rgb8 colourOf(const PointXYZRGBL &p)
{
    return {p.red, p.green, p.blue};
}

int maxDifference(const Rgb8 &a, const Rgb8 &b)
{
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// Four views over a 20 x 20 ground, rendered.
void fourViewScene(ColoringScene &scene)
{
    const double centres[4][2] = {{6, 6}, {14, 6}, {6, 14}, {14, 14}};
    for (int i = 0; i < 4; ++i) {
        scene.addView(Bundle::Id(i + 1), centres[i][0], centres[i][1], QStringLiteral("view%1.jpg").arg(i + 1));
        scene.renderView(Bundle::Id(i + 1), groundColour);
    }
}

TEST(ViewColoring, TruthSurfaceTakesTheGroundColours)
{
    ColoringScene scene;
    fourViewScene(scene);
    auto mesh = groundMesh(20);
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    std::vector<Eigen::Vector3f> positions;
    for (int i = 0; i < 200; ++i)
        positions.emplace_back(0.5f + 0.097f * float(i), 19.f - 0.09f * float(i), 0.f);
    addPoints(*cloud, positions);

    colorCloud(scene, *cloud);
    ViewMeshColorizer colorizer(mesh.get(), &scene.imageSet);
    Approximator::Run run;
    colorizer.run(&run.root());

    const auto median = [](std::vector<int> values) {
        std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    std::vector<int> cloudErrors, meshErrors;
    for (std::size_t i = 0; i < cloud->size(); ++i) {
        const PointXYZRGBL &p = cloud->point(i);
        cloudErrors.push_back(maxDifference(colourOf(p), groundColour(p.x, p.y)));
        EXPECT_EQ(p.alpha, 77);
    }
    for (std::size_t i = 0; i < mesh->size(); ++i) {
        const PointXYZRGBL &p = mesh->point(i);
        meshErrors.push_back(maxDifference(colourOf(p), groundColour(p.x, p.y)));
    }
    EXPECT_LE(median(cloudErrors), 4);
    EXPECT_LE(median(meshErrors), 4);
}

TEST(ViewColoring, ViewsWeighByDistanceFromPrincipalPoint)
{
    // Ground point (0, 0): 10 px from view 1's centre, 30 px from view 2's.
    ColoringScene scene;
    scene.addView(1, 10.0 / 8.0, 0.0, QStringLiteral("a.jpg"));
    scene.addView(2, 30.0 / 8.0, 0.0, QStringLiteral("b.jpg"));
    scene.renderPixels(1, [](int, int) { return Rgb8{200, 100, 0}; });
    scene.renderPixels(2, [](int, int) { return Rgb8{0, 100, 200}; });
    const std::vector<Eigen::Vector3f> positions{{0.f, 0.f, 0.f}};

    auto mesh = std::make_shared<HolmvarenMesh>();
    addPoints(*mesh, positions);
    const auto acc = accumulateViews(scene, *mesh);
    ASSERT_EQ(acc.size(), 1u);
    EXPECT_NEAR(acc[0].weight, 1.0 / 10 + 1.0 / 30, 1e-5);
    EXPECT_NEAR(acc[0].red / acc[0].weight, 150.0, 1.5);
    EXPECT_NEAR(acc[0].blue / acc[0].weight, 50.0, 1.5);

    auto cloud = std::make_shared<HolmvarenPointCloud>();
    addPoints(*cloud, positions);
    colorCloud(scene, *cloud);
    EXPECT_LE(maxDifference(colourOf(cloud->point(0)), {150, 100, 50}), 2);
}

TEST(ViewColoring, NearestPixelSampling)
{
    // A grey photograph of alternating white (even) and black (odd) columns,
    // seen from a camera at the origin: u = 80 + 8 x.
    ColoringScene scene;
    scene.addView(1, 0.0, 0.0, QStringLiteral("stripes.jpg"));
    scene.renderPixels(
        1, [](int column, int) { return column % 2 == 0 ? Rgb8{255, 255, 255} : Rgb8{0, 0, 0}; },
        QImage::Format_Grayscale8);
    struct Case
    {
        double u;
        int expected;
    };
    const Case cases[] = {{-0.4, 255}, {160.4, 255}, {10.5, 0}, {10.49, 255}, {11.2, 0}};
    std::vector<Eigen::Vector3f> positions;
    for (const Case &c : cases)
        positions.emplace_back(float((c.u - 80.0) / 8.0), 0.f, 0.f);

    auto mesh = std::make_shared<HolmvarenMesh>();
    addPoints(*mesh, positions);
    const auto acc = accumulateViews(scene, *mesh);
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    addPoints(*cloud, positions);
    colorCloud(scene, *cloud);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "u = " << cases[i].u);
        ASSERT_GT(acc[i].weight, 0.f);
        EXPECT_NEAR(acc[i].red / acc[i].weight, cases[i].expected, 8.0);
        EXPECT_NEAR(acc[i].green / acc[i].weight, cases[i].expected, 8.0);
        EXPECT_NEAR(cloud->point(i).red, cases[i].expected, 8.0);
    }
}

TEST(ViewColoring, MeshVerticesHiddenByTheMeshTakeNothing)
{
    // The ground grid with a roof (two triangles at height 8) over (4..6, 4..6).
    ColoringScene scene;
    scene.addView(1, 5.0, 5.0, QStringLiteral("top.jpg"));
    scene.renderPixels(1, [](int, int) { return Rgb8{10, 200, 30}; });
    auto mesh = groundMesh(11);
    const std::uint32_t roof = std::uint32_t(mesh->size());
    for (const auto &q : {Eigen::Vector3f(3.5f, 3.5f, 8.f), Eigen::Vector3f(6.5f, 3.5f, 8.f),
                          Eigen::Vector3f(3.5f, 6.5f, 8.f), Eigen::Vector3f(6.5f, 6.5f, 8.f)})
        mesh->addPoint(korvenda::test::pointAt(q, {0, 0, 0}), false);
    mesh->resetHistory();
    mesh->triangles().push_back({roof, roof + 1, roof + 2});
    mesh->triangles().push_back({roof + 1, roof + 3, roof + 2});

    const auto acc = accumulateViews(scene, *mesh);
    const std::size_t under = 5 * 11 + 5, open = 1 * 11 + 1;
    EXPECT_EQ(acc[under].weight, 0.f);
    EXPECT_GT(acc[open].weight, 0.f);
    EXPECT_GT(acc[roof].weight, 0.f);

    // A cloud point at the same place has no occlusion test.
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    addPoints(*cloud, {{5.f, 5.f, 0.f}});
    colorCloud(scene, *cloud);
    EXPECT_LE(maxDifference(colourOf(cloud->point(0)), {10, 200, 30}), 3);
}

TEST(ViewColoring, FormatsMissingFilesAndUnseenPoints)
{
    ColoringScene scene;
    scene.addView(1, 0.0, 0.0, QStringLiteral("grey.jpg"));
    scene.addView(2, 0.0, 0.0, QStringLiteral("four.jpg"));
    scene.addView(3, 0.0, 0.0, QStringLiteral("colour.png"));
    scene.addView(4, 0.0, 0.0, QStringLiteral("missing.jpg"));
    scene.renderPixels(1, [](int, int) { return Rgb8{90, 90, 90}; }, QImage::Format_Grayscale8);
    ASSERT_TRUE(writeCmykJpeg(scene.imageSet.imagePath(2), scene.width(), scene.height(), {200, 100, 50, 128}));
    scene.renderPixels(3, [](int, int) { return Rgb8{255, 0, 0}; });

    // Point 0 on the principal point, point 1 far outside every view.
    const std::vector<Eigen::Vector3f> positions{{0.f, 0.f, 0.f}, {500.f, 0.f, 0.f}};
    Approximator::Run run;
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    addPoints(*cloud, positions);
    CloudColorizer(cloud.get(), &scene.imageSet).run(run.root());
    // Grey 90 and (100, 50, 25) at equal weights; the PNG and the missing file add nothing.
    EXPECT_LE(maxDifference(colourOf(cloud->point(0)), {95, 70, 58}), 2);
    EXPECT_EQ(colourOf(cloud->point(1)), (Rgb8{1, 2, 3}));
    EXPECT_EQ(cloud->point(0).alpha, 77);

    Approximator::Run meshRun;
    auto mesh = std::make_shared<HolmvarenMesh>();
    addPoints(*mesh, positions);
    const auto acc = accumulateViews(scene, *mesh, &meshRun.root());
    EXPECT_FLOAT_EQ(acc[0].weight, 2.f);
    EXPECT_EQ(acc[1].weight, 0.f);
}

TEST(ViewColoring, StopLeavesEveryColour)
{
    ColoringScene scene;
    fourViewScene(scene);
    auto mesh = groundMesh(10);
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    addPoints(*cloud, {{5.f, 5.f, 0.f}});

    Approximator::Run run;
    run.control().stop();
    EXPECT_THROW(CloudColorizer(cloud.get(), &scene.imageSet).run(run.root()), std::runtime_error);
    EXPECT_EQ(colourOf(cloud->point(0)), (Rgb8{1, 2, 3}));

    Approximator::Run meshRun;
    meshRun.control().stop();
    ViewMeshColorizer colorizer(mesh.get(), &scene.imageSet);
    EXPECT_THROW(colorizer.run(&meshRun.root()), std::runtime_error);
    for (std::size_t i = 0; i < mesh->size(); ++i)
        ASSERT_EQ(colourOf(mesh->point(i)), (Rgb8{1, 2, 3})) << i;

    ViewMeshColorizer missing(mesh.get(), nullptr);
    try {
        missing.run(nullptr);
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "ViewMeshColorizer error - missing mesh or image set");
    }
    try {
        Approximator::Run other;
        CloudColorizer(nullptr, &scene.imageSet).run(other.root());
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "CloudColorizer error - missing cloud or image set");
    }
}

TEST(ViewColoring, SameBytesForAnyThreadCount)
{
    ColoringScene scene;
    fourViewScene(scene);
    std::vector<std::vector<PointXYZRGBL>> meshes, clouds;
    for (int threads : {1, 8}) {
        auto mesh = groundMesh(20);
        auto cloud = std::make_shared<HolmvarenPointCloud>();
        std::vector<Eigen::Vector3f> positions;
        for (int i = 0; i < 400; ++i)
            positions.emplace_back(0.05f * float(i), 0.049f * float(i), 0.f);
        addPoints(*cloud, positions);
        tbb::task_arena(threads).execute([&] {
            ViewMeshColorizer(mesh.get(), &scene.imageSet).run(nullptr);
            colorCloud(scene, *cloud);
        });
        meshes.emplace_back(mesh->pointsBegin(), mesh->pointsEnd());
        clouds.emplace_back(cloud->pointsBegin(), cloud->pointsEnd());
    }
    EXPECT_EQ(std::memcmp(meshes[0].data(), meshes[1].data(), meshes[0].size() * sizeof(PointXYZRGBL)), 0);
    EXPECT_EQ(std::memcmp(clouds[0].data(), clouds[1].data(), clouds[0].size() * sizeof(PointXYZRGBL)), 0);
}

} // namespace

