#include "mesh/RayIntersectionWithOrigin.h"
#include "mesh/VerticalLineIntersectionCalculator.h"
#include "tests/mesh/MeshTestSupport.h"

#include <gtest/gtest.h>

using korvenda::test::TriangleSoup;

namespace {

// A horizontal square [0, 10]^2 at each given height.
TriangleSoup layers(const std::vector<float> &heights)
{
    TriangleSoup soup;
    for (float z : heights) {
        soup.triangles.push_back({Eigen::Vector3f(0, 0, z), Eigen::Vector3f(10, 0, z), Eigen::Vector3f(10, 10, z)});
        soup.triangles.push_back({Eigen::Vector3f(0, 0, z), Eigen::Vector3f(10, 10, z), Eigen::Vector3f(0, 10, z)});
    }
    return soup;
}

} // namespace

TEST(VerticalLineIntersection, LayersAboveAndBelowZero)
{
    struct Case
    {
        const char *name;
        std::vector<float> heights;
        Eigen::Vector2d position;
        bool found;
        double z;
    };
    const std::vector<Case> cases = {
        {"overhang: lowest layer above 0", {7, 3, 12}, {5, 5}, true, 3},
        {"all below: highest below 0", {-9, -2, -5}, {5, 5}, true, -2},
        {"above wins over below", {-1, 8}, {5, 5}, true, 8},
        {"surface at 0 is found", {0, 4}, {5, 5}, true, 0},
        {"outside the footprint", {3}, {15, 5}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Project origin 1000 up: the vertical starts at project height 0, not the mesh's.
        const RayIntersectionWithOrigin surface(layers(c.heights), Eigen::Vector3d(0, 0, 0));
        const VerticalLineIntersectionCalculator<double> vertical(&surface);
        Eigen::Vector3d hit(-1, -1, -1);
        ASSERT_EQ(vertical.intersect(c.position, &hit), c.found);
        EXPECT_EQ(vertical.intersect(c.position, nullptr), c.found);
        if (c.found) {
            EXPECT_DOUBLE_EQ(hit.z(), c.z);
            EXPECT_DOUBLE_EQ(hit.x(), c.position.x());
        } else {
            EXPECT_EQ(hit, Eigen::Vector3d(-1, -1, -1));
        }
    }
}

TEST(LineIntersection, ForwardHitWinsOverNearerBackwardOne)
{
    const RayIntersectionWithOrigin surface(layers({-1, 100}), Eigen::Vector3d(0, 0, 1000));
    const LineIntersectionCalculator<double> line(&surface);
    Eigen::Vector3d hit;
    ASSERT_TRUE(line.intersect(Eigen::Vector3d(5, 5, 1000), Eigen::Vector3d(0, 0, 1), &hit));
    EXPECT_DOUBLE_EQ(hit.z(), 1100);
    ASSERT_TRUE(line.intersect(Eigen::Vector3d(5, 5, 1200), Eigen::Vector3d(0, 0, 1), &hit));
    EXPECT_DOUBLE_EQ(hit.z(), 1100) << "nothing ahead: the backward hit";
}
