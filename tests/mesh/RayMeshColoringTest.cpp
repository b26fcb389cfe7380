// Mesh colouring from laser rays: which triangle a ray credits (front faces
// near the measured point only), the corner-angle spread, the blend with the
// photographs, far-from-origin coordinates, stop and thread counts, and the
// rays of a time-stamped cloud over a coloured terrain.
#include <tbb/task_arena.h>

#include "core/Approximator.h"
#include "mesh/PointCloudRayInputSource.h"
#include "mesh/RayAndViewColoring.h"
#include "mesh/RayMeshColorizer.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"
#include "nurvo/fusion/MeshIO.h"
#include "nurvo/fusion/TriangleReliability.h"
#include "tests/mesh/ColoringScene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using korvenda::test::Rgb8;
using korvenda::test::pointAt;

// Rays into the points of a cloud: ray i ends in point i; start points and
// sizes are given, coordinates relative to offset.
class CloudRays : public RayInputSource
{
public:
    CloudRays() : cloud(std::make_shared<HolmvarenPointCloud>()) {}

    void add(const Eigen::Vector3f &start, const Eigen::Vector3f &end, const Rgb8 &colour, float size = 0.01f)
    {
        Ray r;
        r.origin = start;
        r.point = end;
        r.size = size;
        rays.push_back(r);
        cloud->addPoint(pointAt(end, colour), false);
    }

    std::uint64_t rayCount() const override { return rays.size(); }
    Ray ray(std::uint64_t i) const override
    {
        if (onRay)
            onRay(i);
        return rays[std::size_t(i)];
    }
    const Box &bounds() const override { return box; }
    const Eigen::Vector3d &offset() const override { return origin; }
    std::uint64_t pointIndex(std::uint64_t i) const override { return i; }
    // Points added since the last call become live (a cloud counts only those).
    const HolmvarenPointCloud *pointCloud() const override
    {
        cloud->resetHistory();
        return cloud.get();
    }

    std::vector<Ray> rays;
    std::shared_ptr<HolmvarenPointCloud> cloud;
    Box box;
    Eigen::Vector3d origin = Eigen::Vector3d::Zero();
    std::function<void(std::uint64_t)> onRay;
};

// A mesh of the given local vertices and triangles around origin.
HolmvarenMesh::Ptr meshOf(const std::vector<Eigen::Vector3f> &vertices,
                          const std::vector<HolmvarenMesh::Triangle> &triangles, const Origin &origin = Origin{})
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    mesh->setOrigin(origin); // before the points: they are given relative to it
    for (const Eigen::Vector3f &v : vertices)
        mesh->addPoint(pointAt(v, {0, 0, 0}), false);
    mesh->resetHistory();
    mesh->triangles() = triangles;
    return mesh;
}

// One triangle in z = z0 whose front looks up (+z) or down.
std::vector<Eigen::Vector3f> flatTriangle(float z0)
{
    return {{0, 0, z0}, {4, 0, z0}, {0, 4, z0}};
}

std::vector<MeshVertexColorAccumulator> accumulateRays(HolmvarenMesh &mesh, const std::vector<RayInputSource *> &sources,
                                                       float factor = 50.f, Approximator::Proxy *proxy = nullptr)
{
    RayMeshColorizer colorizer(&mesh);
    colorizer.setHitToleranceFactor(factor);
    for (RayInputSource *s : sources)
        colorizer.addRaySource(s);
    std::vector<MeshVertexColorAccumulator> acc;
    colorizer.accumulate(acc, proxy);
    return acc;
}

void expectAccumulator(const MeshVertexColorAccumulator &a, float r, float g, float b, float w, const char *what)
{
    EXPECT_NEAR(a.red, r, 1e-3f * std::max(1.f, std::abs(r))) << what;
    EXPECT_NEAR(a.green, g, 1e-3f * std::max(1.f, std::abs(g))) << what;
    EXPECT_NEAR(a.blue, b, 1e-3f * std::max(1.f, std::abs(b))) << what;
    EXPECT_NEAR(a.weight, w, 1e-5f * std::max(1.f, w)) << what;
}

TEST(RayMeshColoring, ArgumentChecksInOrder)
{
    auto mesh = meshOf(flatTriangle(0), {{0, 1, 2}});
    const auto error = [&](const std::vector<RayInputSource *> &sources, float weight) {
        try {
            colorizeMeshFromRaysAndViews(mesh.get(), nullptr, sources, true, nullptr, weight);
        } catch (const std::invalid_argument &e) {
            return std::string(e.what());
        }
        return std::string();
    };
    CloudRays rays;
    EXPECT_EQ(error({}, 1.f), "colorizeMeshFromRaysAndViews: no color source provided");
    EXPECT_EQ(error({}, -1.f), "colorizeMeshFromRaysAndViews: no color source provided");
    EXPECT_EQ(error({&rays}, -1.f), "colorizeMeshFromRaysAndViews: ray_color_weight must be non-negative");

    try {
        colorizeMeshFromRaysAndViews(nullptr, nullptr, {&rays}, true, nullptr, 1.f);
        ADD_FAILURE() << "a null mesh must throw";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "MeshColorizer error - missing mesh");
    }
}

TEST(RayMeshColoring, FourRaysOnOneTriangleReachEveryCorner)
{
    auto mesh = meshOf(flatTriangle(0), {{0, 1, 2}});
    CloudRays rays;
    for (int i = 0; i < 4; ++i)
        rays.add({0.5f + 0.3f * float(i), 0.5f, 10.f}, {0.5f + 0.3f * float(i), 0.5f, 0.f}, {200, 100, 0});
    const auto acc = accumulateRays(*mesh, {&rays});
    ASSERT_EQ(acc.size(), 3u);
    for (const MeshVertexColorAccumulator &a : acc)
        expectAccumulator(a, 800, 400, 0, 4, "corner of the only credited triangle");

    colorizeMeshFromRaysAndViews(mesh.get(), nullptr, {&rays}, false, nullptr, 1.f);
    for (std::size_t i = 0; i < mesh->size(); ++i) {
        const PointXYZRGBL &p = mesh->point(i);
        EXPECT_EQ(Rgb8({p.red, p.green, p.blue}), Rgb8({200, 100, 0}));
    }
}

TEST(RayMeshColoring, VerticesWeighTheirTrianglesByCornerAngle)
{
    // A square split along its diagonal 0-3: vertices 0 and 3 see both
    // triangles under 45 degrees, vertices 1 and 2 one triangle under 90.
    auto mesh = meshOf({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}}, {{0, 1, 3}, {0, 3, 2}});
    CloudRays rays;
    rays.add({1.5f, 0.5f, 5.f}, {1.5f, 0.5f, 0.f}, {255, 0, 0});  // triangle 0-1-3
    rays.add({0.5f, 1.5f, 5.f}, {0.5f, 1.5f, 0.f}, {0, 0, 255});  // triangle 0-3-2
    rays.add({0.6f, 1.6f, 5.f}, {0.6f, 1.6f, 0.f}, {0, 0, 255});  // triangle 0-3-2
    const auto acc = accumulateRays(*mesh, {&rays});
    // Vertex 0: (45 x (255, 0, 0, 1) + 45 x (0, 0, 510, 2)) / 90.
    expectAccumulator(acc[0], 127.5f, 0, 255, 1.5f, "vertex 0");
    expectAccumulator(acc[3], 127.5f, 0, 255, 1.5f, "vertex 3");
    expectAccumulator(acc[1], 255, 0, 0, 1, "vertex 1");
    expectAccumulator(acc[2], 0, 0, 510, 2, "vertex 2");
}

TEST(RayMeshColoring, WhichTriangleARayCredits)
{
    // Scanner at z = 10 above the surface z = 0 (front up); what lies between.
    struct Case
    {
        const char *name;
        std::vector<Eigen::Vector3f> vertices;
        std::vector<HolmvarenMesh::Triangle> triangles;
        Eigen::Vector3f end;
        float size;
        float factor;
        bool surfaceCredited; // the surface triangle (the first one)
        bool anyCredit;
    };
    std::vector<Eigen::Vector3f> twoLayers = flatTriangle(0);
    for (const Eigen::Vector3f &v : flatTriangle(5))
        twoLayers.push_back(v);
    const std::vector<Case> cases = {
        {"a back face in front of the surface is ignored", twoLayers, {{0, 1, 2}, {3, 5, 4}}, {1, 1, 0}, 0.01f, 50.f,
         true, true},
        {"a front-facing occluder 5 before the point blocks it", twoLayers, {{0, 1, 2}, {3, 4, 5}}, {1, 1, 0}, 0.01f,
         50.f, false, false},
        {"an occluder inside the window is credited instead", twoLayers, {{0, 1, 2}, {3, 4, 5}}, {1, 1, 0}, 0.2f, 50.f,
         false, true},
        {"the surface 0.4 beyond the point lies in the +-0.5 window", flatTriangle(0), {{0, 1, 2}}, {1, 1, 0.4f},
         0.01f, 50.f, true, true},
        {"the surface 0.6 beyond the point lies outside it", flatTriangle(0), {{0, 1, 2}}, {1, 1, 0.6f}, 0.01f, 50.f,
         false, false},
        {"the surface 0.4 behind the point is reached by the extension", flatTriangle(0), {{0, 1, 2}},
         {1, 1, -0.4f}, 0.01f, 50.f, true, true},
        {"factor 0 credits the exact distance", flatTriangle(0), {{0, 1, 2}}, {1, 1, 0}, 0.01f, 0.f, true, true},
        {"factor 0 credits nothing 0.01 off", flatTriangle(0), {{0, 1, 2}}, {1, 1, 0.01f}, 0.01f, 0.f, false, false},
        {"the back of the surface credits nothing", flatTriangle(0), {{0, 2, 1}}, {1, 1, 0}, 0.01f, 50.f, false,
         false},
    };
    for (const Case &c : cases) {
        auto mesh = meshOf(c.vertices, c.triangles);
        CloudRays rays;
        rays.add({1, 1, 10}, c.end, {10, 20, 30}, c.size);
        const auto acc = accumulateRays(*mesh, {&rays}, c.factor);
        EXPECT_EQ(acc[0].weight > 0.f, c.surfaceCredited) << c.name;
        bool any = false;
        for (const MeshVertexColorAccumulator &a : acc)
            any = any || a.weight > 0.f;
        EXPECT_EQ(any, c.anyCredit) << c.name;
    }

    auto mesh = meshOf(flatTriangle(0), {{0, 1, 2}});
    CloudRays shortRay;
    shortRay.add({1, 1, 0}, {1, 1, 1e-8f}, {1, 2, 3});
    for (const MeshVertexColorAccumulator &a : accumulateRays(*mesh, {&shortRay}))
        EXPECT_EQ(a.weight, 0.f) << "a ray shorter than the float epsilon is skipped";
}

TEST(RayMeshColoring, SkippedSourcesLogAndStepNothing)
{
    auto mesh = meshOf(flatTriangle(0), {{0, 1, 2}});
    CloudRays empty, rays;
    rays.add({1, 1, 10}, {1, 1, 0}, {9, 9, 9});
    Approximator::Run run;
    testing::internal::CaptureStdout();
    accumulateRays(*mesh, {nullptr, &empty, &rays}, 50.f, &run.root());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "RayMeshColorizer: colored from 1 rays\n");
    const auto stepper = run.root().asStepper(0);
    EXPECT_EQ(stepper->total(), 3u);
    EXPECT_EQ(stepper->done(), 1u);

    auto bare = meshOf(flatTriangle(0), {});
    Approximator::Run untouched;
    testing::internal::CaptureStdout();
    const auto acc = accumulateRays(*bare, {&rays}, 50.f, &untouched.root());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(untouched.root().castDone()) << "a mesh without triangles does not cast the proxy";
    for (const MeshVertexColorAccumulator &a : acc)
        EXPECT_EQ(a.weight, 0.f);
}

// A closed box [0, 4]^3 whose faces are n x n grids, fronts looking inwards.
HolmvarenMesh::Ptr inwardBox(int n, const Origin &origin = Origin{})
{
    std::vector<Eigen::Vector3f> vertices;
    std::vector<HolmvarenMesh::Triangle> triangles;
    const float side = 4.f;
    for (int axis = 0; axis < 3; ++axis)
        for (int high = 0; high < 2; ++high) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const std::uint32_t first = std::uint32_t(vertices.size());
            for (int j = 0; j <= n; ++j)
                for (int i = 0; i <= n; ++i) {
                    Eigen::Vector3f p;
                    p[axis] = high ? side : 0.f;
                    p[u] = side * float(i) / float(n);
                    p[v] = side * float(j) / float(n);
                    vertices.push_back(p);
                }
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const std::uint32_t a = first + std::uint32_t(j * (n + 1) + i), b = a + 1,
                                        c = a + std::uint32_t(n + 1), d = c + 1;
                    // (u x v) is +axis: the low wall keeps that order to look inwards.
                    if (high) {
                        triangles.push_back({a, c, b});
                        triangles.push_back({b, c, d});
                    } else {
                        triangles.push_back({a, b, c});
                        triangles.push_back({b, d, c});
                    }
                }
        }
    return meshOf(vertices, triangles, origin);
}

// Rays from inside the box to points on (or near) its walls, colours from the ray index.
void fillBoxRays(CloudRays &rays, std::size_t count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> inside(0.5f, 3.5f), unit(-1.f, 1.f), jitter(-0.3f, 0.3f);
    for (std::size_t i = 0; i < count; ++i) {
        const Eigen::Vector3f start(inside(rng), inside(rng), inside(rng));
        Eigen::Vector3f d(unit(rng), unit(rng), unit(rng));
        if (d.squaredNorm() < 1e-6f)
            d = Eigen::Vector3f::UnitX();
        d.normalize();
        // Distance to the wall along d, then a point near it.
        float t = std::numeric_limits<float>::max();
        for (int a = 0; a < 3; ++a)
            if (d[a] != 0.f)
                t = std::min(t, ((d[a] > 0.f ? 4.f : 0.f) - start[a]) / d[a]);
        const Eigen::Vector3f end = start + (t + jitter(rng)) * d;
        rays.add(start, end, {int(i % 251), int(i % 241), int(i % 239)}, 0.005f);
    }
}

TEST(RayMeshColoring, TheIndexCreditsWhatAFullSearchCredits)
{
    auto mesh = inwardBox(10);
    CloudRays rays;
    fillBoxRays(rays, 30000, 7);
    const auto acc = accumulateRays(*mesh, {&rays});

    // Every ray tested against every triangle, the same hit and window rules.
    MeshIO::Mesh copy;
    for (std::size_t i = 0; i < mesh->size(); ++i)
        copy.vertices.push_back({mesh->point(i).x, mesh->point(i).y, mesh->point(i).z});
    for (const auto &t : mesh->triangles())
        copy.faces.push_back({std::int32_t(t[0]), std::int32_t(t[1]), std::int32_t(t[2])});
    std::vector<MeshVertexColorAccumulator> triangles(copy.faces.size());
    std::size_t credited = 0;
    for (std::size_t i = 0; i < rays.rays.size(); ++i) {
        const Ray &r = rays.rays[i];
        const float length = (r.point - r.origin).norm();
        const Eigen::Vector3f d = (r.point - r.origin) / length;
        const float h = r.size * 50.f, lo = std::max(0.f, length - h), hi = length + h;
        float best = std::numeric_limits<float>::max();
        std::size_t bestTriangle = copy.faces.size();
        for (std::uint32_t k = 0; k < copy.faces.size(); ++k) {
            const auto t = frontFacingHit(copy, k, r.origin, d, hi);
            if (t && *t < best) {
                best = *t;
                bestTriangle = k;
            }
        }
        if (bestTriangle == copy.faces.size() || best < lo)
            continue;
        ++credited;
        const PointXYZRGBL &p = rays.pointCloud()->point(i);
        triangles[bestTriangle].add(p.red, p.green, p.blue, 1.f);
    }
    EXPECT_GT(credited, 15000u) << "most rays end near a wall";
    EXPECT_LT(credited, 30000u) << "some end too far from it";

    std::vector<MeshVertexColorAccumulator> expected(copy.vertices.size());
    std::vector<float> angles(copy.vertices.size(), 0.f);
    for (std::size_t k = 0; k < copy.faces.size(); ++k) {
        if (triangles[k].weight == 0.f)
            continue;
        const auto &f = copy.faces[k];
        for (int c = 0; c < 3; ++c) {
            const Eigen::Vector3f a(copy.vertices[std::size_t(f[c])].data());
            const Eigen::Vector3f b(copy.vertices[std::size_t(f[(c + 1) % 3])].data());
            const Eigen::Vector3f e(copy.vertices[std::size_t(f[(c + 2) % 3])].data());
            const float angle = triangleCornerAngle(a, b, e);
            MeshVertexColorAccumulator &v = expected[std::size_t(f[c])];
            v.red += angle * triangles[k].red;
            v.green += angle * triangles[k].green;
            v.blue += angle * triangles[k].blue;
            v.weight += angle * triangles[k].weight;
            angles[std::size_t(f[c])] += angle;
        }
    }
    for (std::size_t v = 0; v < expected.size(); ++v) {
        if (angles[v] > 0.f) {
            expected[v].red /= angles[v];
            expected[v].green /= angles[v];
            expected[v].blue /= angles[v];
            expected[v].weight /= angles[v];
        }
        expectAccumulator(acc[v], expected[v].red, expected[v].green, expected[v].blue, expected[v].weight,
                          "vertex against the full search");
    }
}

TEST(RayMeshColoring, MapCoordinatesCreditAsNearTheOrigin)
{
    const Origin far{500000.0, 5400000.0, 100.0};
    auto nearMesh = inwardBox(8);
    auto farMesh = inwardBox(8, far);
    CloudRays nearRays, farRays;
    fillBoxRays(nearRays, 20000, 11);
    fillBoxRays(farRays, 20000, 11);
    farRays.origin = Eigen::Vector3d(far.x, far.y, far.z);
    const auto a = accumulateRays(*nearMesh, {&nearRays});
    const auto b = accumulateRays(*farMesh, {&farRays});
    ASSERT_EQ(a.size(), b.size());
    float credited = 0.f;
    for (std::size_t v = 0; v < a.size(); ++v) {
        expectAccumulator(b[v], a[v].red, a[v].green, a[v].blue, a[v].weight, "far from the origin");
        credited += a[v].weight;
    }
    EXPECT_GT(credited, 0.f);
}

TEST(RayMeshColoring, StopKeepsTheAccumulatorsAndThreadCountsAgree)
{
    auto mesh = inwardBox(10);
    CloudRays rays;
    fillBoxRays(rays, 30000, 3);

    Approximator::Run run;
    rays.onRay = [&run](std::uint64_t i) {
        if (i == 15000)
            run.control().stop();
    };
    RayMeshColorizer colorizer(mesh.get());
    colorizer.addRaySource(&rays);
    std::vector<MeshVertexColorAccumulator> acc(mesh->size());
    for (MeshVertexColorAccumulator &a : acc)
        a.add(1.f, 2.f, 3.f, 1.f);
    EXPECT_THROW(colorizer.accumulate(acc, &run.root()), std::runtime_error);
    for (const MeshVertexColorAccumulator &a : acc)
        expectAccumulator(a, 1, 2, 3, 1, "after a stop");
    rays.onRay = nullptr;

    std::vector<MeshVertexColorAccumulator> one, eight;
    tbb::task_arena(1).execute([&] { one = accumulateRays(*mesh, {&rays}); });
    tbb::task_arena(8).execute([&] { eight = accumulateRays(*mesh, {&rays}); });
    ASSERT_EQ(one.size(), eight.size());
    for (std::size_t v = 0; v < one.size(); ++v) {
        EXPECT_EQ(one[v].red, eight[v].red);
        EXPECT_EQ(one[v].green, eight[v].green);
        EXPECT_EQ(one[v].blue, eight[v].blue);
        EXPECT_EQ(one[v].weight, eight[v].weight);
    }
}

TEST(RayMeshColoring, RaysAndPhotographsOfEqualWeightAverage)
{
    korvenda::test::ColoringScene scene;
    scene.addView(1, 4.0, 4.0, QStringLiteral("v1.jpg"));
    scene.renderView(1, [](double, double) { return Rgb8{100, 100, 100}; });
    auto mesh = korvenda::test::groundGridMesh(9);
    CloudRays rays;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const Eigen::Vector3f end(0.25f + 0.5f * float(x), 0.25f + 0.5f * float(y), 0.f);
            rays.add(end + Eigen::Vector3f(0.f, 0.f, 10.f), end, {200, 0, 0});
        }
    colorizeMeshFromRaysAndViews(mesh.get(), &scene.imageSet, {&rays}, true, nullptr, 1.f);
    for (std::size_t i = 0; i < mesh->size(); ++i) {
        const PointXYZRGBL &p = mesh->point(i);
        EXPECT_NEAR(p.red, 150, 1) << i;
        EXPECT_NEAR(p.green, 50, 1) << i;
        EXPECT_NEAR(p.blue, 50, 1) << i;
    }

    // Twice the weight for the rays: (2 x 200 + 100) / 3.
    Approximator::Run run;
    colorizeMeshFromRaysAndViews(mesh.get(), &scene.imageSet, {&rays}, true, &run.root(), 2.f);
    EXPECT_NEAR(mesh->point(40).red, 167, 1);
    EXPECT_NEAR(mesh->point(40).green, 33, 1);
}

TEST(RayMeshColoring, LaserCloudOverColouredTerrain)
{
    // Terrain z = f(x, y) coloured by position, scanned from a line 40 above it.
    const auto height = [](float x, float y) { return 2.f * std::sin(0.15f * x) + 1.5f * std::cos(0.11f * y); };
    const auto colour = [](float x, float y) {
        return Rgb8{int(std::lround(40 + 3 * x)), int(std::lround(60 + 2.5f * y)), int(std::lround(120 + x - y))};
    };
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    std::vector<double> times;
    const int samples = 240;
    for (int j = 0; j < samples; ++j)
        for (int i = 0; i < samples; ++i) {
            // Swath lines across the flight direction, one line per time step.
            const float x = 50.f * (float(i) + 0.5f) / float(samples), y = 50.f * (float(j) + 0.5f) / float(samples);
            cloud->addPoint(pointAt({x, y, height(x, y)}, colour(x, y)), false);
            times.push_back(10.0 + 0.01 * j);
        }
    cloud->resetHistory();
    cloud->gpsTimes() = times;
    auto trajectory = std::make_shared<HolmvarenTrajectory>();
    trajectory->points() = {{9.0, 25.0, -10.0, 40.0}, {14.0, 25.0, 60.0, 40.0}};
    PointCloudRayInputSource::Parameters parameters;
    parameters.pointCloud = cloud;
    parameters.trajectory = trajectory;
    testing::internal::CaptureStdout();
    PointCloudRayInputSourceImpl<std::uint32_t> source(parameters);
    testing::internal::GetCapturedStdout();

    const int n = 51;
    std::vector<Eigen::Vector3f> vertices;
    std::vector<HolmvarenMesh::Triangle> triangles;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            vertices.emplace_back(float(x), float(y), height(float(x), float(y)));
    for (std::uint32_t y = 0; y + 1 < std::uint32_t(n); ++y)
        for (std::uint32_t x = 0; x + 1 < std::uint32_t(n); ++x) {
            const std::uint32_t a = y * std::uint32_t(n) + x;
            triangles.push_back({a, a + 1, a + std::uint32_t(n)});
            triangles.push_back({a + 1, a + std::uint32_t(n) + 1, a + std::uint32_t(n)});
        }
    auto mesh = meshOf(vertices, triangles);
    testing::internal::CaptureStdout();
    colorizeMeshFromRaysAndViews(mesh.get(), nullptr, {&source}, true, nullptr, 1.f);
    testing::internal::GetCapturedStdout();

    int worst = 0;
    for (std::size_t v = 0; v < mesh->size(); ++v) {
        const PointXYZRGBL &p = mesh->point(v);
        const Rgb8 truth = colour(p.x, p.y);
        worst = std::max({worst, std::abs(p.red - truth[0]), std::abs(p.green - truth[1]),
                          std::abs(p.blue - truth[2])});
    }
    EXPECT_LE(worst, 4) << "vertex colours against the cloud's colour at the vertex";
}

} // namespace
