#include "core/Approximator.h"
#include "mesh/MeshToPointCloudConverter.h"
#include "model/HolmvarenMesh.h"
#include "tests/mesh/MeshTestSupport.h"

#include <cmath>
#include <thread>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

namespace {

PointXYZRGBL vertex(float x, float y, float z, std::uint8_t red, std::uint32_t label, float value)
{
    PointXYZRGBL p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.red = red;
    p.green = std::uint8_t(red + 1);
    p.blue = std::uint8_t(red + 2);
    p.alpha = 7;
    p.label = label;
    p.scale = value;
    return p;
}

// A grid of n x n unit squares at z = 0, two triangles each, vertex colours by index.
HolmvarenMesh::Ptr gridMesh(int n)
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    mesh->name = "terrain";
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x)
            mesh->addPoint(vertex(float(x), float(y), 0, std::uint8_t(x + y), std::uint32_t(y * 100 + x), float(x)), false);
    }
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const std::uint32_t a = std::uint32_t(y * (n + 1) + x), b = a + 1, c = a + std::uint32_t(n + 1), d = c + 1;
            mesh->triangles().push_back({a, b, d});
            mesh->triangles().push_back({a, d, c});
        }
    }
    mesh->resetHistory();
    mesh->setOrigin(Origin{1000, 2000, 30});
    return mesh;
}

} // namespace

TEST(MeshToPointCloudConverter, EmptyMeshAndMissingInputs)
{
    MeshToPointCloudConverter converter(std::make_unique<PointsPerSquareMeterStrategy>(10));
    EXPECT_THROW(
        {
            try {
                converter.run();
            } catch (const std::runtime_error &e) {
                EXPECT_STREQ(e.what(), "Error converting Mesh");
                throw;
            }
        },
        std::runtime_error);
    HolmvarenMesh empty;
    empty.name = "nothing";
    empty.setOrigin(Origin{1, 2, 3});
    converter.setMesh(&empty);
    const HolmvarenPointCloud::Ptr cloud = converter.run();
    EXPECT_EQ(cloud->size(), 0u);
    EXPECT_EQ(cloud->name, "nothing-converted");
    EXPECT_EQ(cloud->origin().z, 3.0);
    EXPECT_TRUE(cloud->hasNormals());
    MeshToPointCloudConverter noStrategy;
    noStrategy.setMesh(&empty);
    EXPECT_THROW(noStrategy.run(), std::runtime_error);
}

TEST(MeshToPointCloudConverter, SamplesCarryTheirTriangle)
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    mesh->name = "tri";
    // Winding gives the normal (0, 0, 1) for the first triangle, (0, 0, -1) for the second;
    // the third is degenerate (area 0, no points).
    mesh->addPoint(vertex(0, 0, 0, 10, 0x2000, 0), false);
    mesh->addPoint(vertex(4, 0, 0, 20, 0, 4), false);
    mesh->addPoint(vertex(0, 4, 0, 30, 0, 8), false);
    mesh->addPoint(vertex(4, 4, 0, 40, 0x80000000u, 0), false);
    mesh->triangles() = {{0, 1, 2}, {3, 1, 2}, {0, 0, 1}};
    mesh->resetHistory();
    MeshToPointCloudConverter converter(std::make_unique<PointsPerSquareMeterStrategy>(50));
    converter.setMesh(mesh.get());
    const HolmvarenPointCloud::Ptr cloud = converter.run();
    ASSERT_GT(cloud->size(), 600u); // 2 x 8 m2 x 50 = 800 expected
    for (std::size_t i = 0; i < cloud->size(); ++i) {
        const PointXYZRGBL &p = cloud->point(i);
        const bool first = p.x + p.y <= 4.0001f;
        EXPECT_GE(p.x, -1e-5f);
        EXPECT_GE(p.y, -1e-5f);
        EXPECT_LE(p.x, 4.0001f);
        EXPECT_LE(p.y, 4.0001f);
        EXPECT_EQ(p.alpha, 255);
        EXPECT_EQ(p.w, 1.0f);
        EXPECT_EQ(p.confidence, 1.0f);
        if (first && p.normalZ > 0) {
            EXPECT_EQ(p.red, 10) << "colour of the first vertex, never a blend";
            EXPECT_EQ(p.label, 0x2000u);
            EXPECT_NEAR(p.scale, p.x + 2 * p.y, 1e-4) << "value interpolated";
        } else {
            EXPECT_EQ(p.normalZ, -1.0f);
            EXPECT_EQ(p.red, 40);
            EXPECT_EQ(p.label, 0x80000000u);
        }
    }
}

TEST(MeshToPointCloudConverter, CountsFollowTheDensityAndIgnoreThreads)
{
    const HolmvarenMesh::Ptr mesh = gridMesh(60); // 3,600 m2 in 7,200 triangles of 0.5 m2
    MeshToPointCloudConverter converter(std::make_unique<PointsPerSquareMeterStrategy>(3));
    converter.setMesh(mesh.get());
    HolmvarenPointCloud::Ptr one;
    {
        tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
        one = converter.run();
    }
    const HolmvarenPointCloud::Ptr many = converter.run();
    // Each triangle: floor(1.5) + Bernoulli(0.5): 10,800 expected, sigma sqrt(7200 / 4).
    EXPECT_NEAR(double(one->size()), 10800.0, 5 * std::sqrt(7200.0 / 4));
    ASSERT_EQ(one->size(), many->size());
    EXPECT_EQ(0, std::memcmp(one->pointsBegin(), many->pointsBegin(), one->size() * sizeof(PointXYZRGBL)));
    EXPECT_EQ(one->origin().x, 1000.0);

    converter.setDensityStrategy(std::make_unique<PointsPerSquareMeterStrategy>(1));
    auto quarter = std::make_shared<HolmvarenMesh>();
    quarter->addPoint(vertex(0, 0, 0, 1, 0, 0), false);
    quarter->addPoint(vertex(1, 0, 0, 1, 0, 0), false);
    quarter->addPoint(vertex(0, 0.5f, 0, 1, 0, 0), false);
    quarter->triangles() = {{0, 1, 2}};
    quarter->resetHistory();
    converter.setMesh(quarter.get());
    EXPECT_LE(converter.run()->size(), 1u) << "0.25 m2 at density 1 gives 0 or 1 point";

    converter.setDensityStrategy(std::make_unique<PointsPerTriangleStrategy>(2));
    converter.setMesh(mesh.get());
    EXPECT_NEAR(double(converter.run()->size()), 14400.0, 5 * std::sqrt(7200.0));
}

TEST(MeshToPointCloudConverter, StopAfterSamplingReturnsNoCloud)
{
    const HolmvarenMesh::Ptr mesh = gridMesh(10);
    MeshToPointCloudConverter converter(std::make_unique<PointsPerSquareMeterStrategy>(1));
    converter.setMesh(mesh.get());
    Approximator::Run run;
    run.control().stop();
    EXPECT_THROW(converter.run(&run.root()), std::runtime_error);
}
