#include "align/GcpGeometry.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>

namespace {

Eigen::Matrix4d similarity(double scale, const Eigen::Matrix3d &rotation, const Eigen::Vector3d &translation)
{
    Eigen::Matrix4d t = Eigen::Matrix4d::Identity();
    t.topLeftCorner<3, 3>() = scale * rotation;
    t.topRightCorner<3, 1>() = translation;
    return t;
}

// A camera at centre looking along +z of the world (identity rotation).
GcpRay rayTowards(const Eigen::Vector3d &centre, const Eigen::Vector3d &point)
{
    GcpRay ray;
    ray.centre = centre;
    ray.direction = (point - centre).normalized();
    ray.bearing = ray.direction;
    ray.matrix.leftCols<3>().setIdentity();
    ray.matrix.col(3) = -centre;
    return ray;
}

} // namespace

TEST(GcpGeometry, PathLengthSimilarityRecoversAnExactSimilarity)
{
    const Eigen::Matrix3d rotation = Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, -2, 0.5).normalized()).toRotationMatrix();
    const Eigen::Matrix4d truth = similarity(2.5, rotation, Eigen::Vector3d(500000, 5247000, 400));
    Eigen::Matrix3Xd source(3, 5);
    source << 0, 10, 12, -3, 4, 0, 1, 9, 7, -6, 0, 0.5, -1, 2, 0.3;
    Eigen::Matrix3Xd target(3, 5);
    for (int i = 0; i < 5; ++i)
        target.col(i) = transformPoint(truth, source.col(i));
    EXPECT_TRUE(estimatePathLengthSimilarity(source, target).isApprox(truth, 1e-9));

    // Offsets left by that similarity: none for exact points.
    std::vector<Eigen::Vector3d> s, t;
    for (int i = 0; i < 5; ++i) {
        s.push_back(source.col(i));
        t.push_back(target.col(i));
    }
    EXPECT_TRUE(meanTransformedOffset(s, t, {s[0]}, {t[0] + Eigen::Vector3d(1, 2, 3)}).isApprox(Eigen::Vector3d(1, 2, 3), 1e-6));
    EXPECT_EQ(meanTransformedOffset(s, t, {}, {}), Eigen::Vector3d::Zero());
}

TEST(GcpGeometry, PathLengthSimilarityRefusesDegenerateInput)
{
    const Eigen::Matrix3Xd two = Eigen::Matrix3Xd::Random(3, 2);
    const Eigen::Matrix3Xd three = Eigen::Matrix3Xd::Random(3, 3);
    const Eigen::Matrix3Xd one = Eigen::Matrix3Xd::Random(3, 1);
    const Eigen::Matrix3Xd coincident = Eigen::Matrix3Xd::Ones(3, 3);
    const struct
    {
        const Eigen::Matrix3Xd &source;
        const Eigen::Matrix3Xd &target;
    } cases[] = {{two, three}, {one, one}, {coincident, three}, {three, coincident}};
    for (const auto &c : cases)
        EXPECT_TRUE(estimatePathLengthSimilarity(c.source, c.target).isIdentity());
}

TEST(GcpGeometry, InverseAffineUndoesASimilarity)
{
    const Eigen::Matrix4d t =
        similarity(0.05, Eigen::AngleAxisd(2.0, Eigen::Vector3d::UnitY()).toRotationMatrix(), Eigen::Vector3d(3, 4, 5));
    EXPECT_TRUE((inverseAffine(t) * t).isApprox(Eigen::Matrix4d::Identity(), 1e-12));
}

TEST(GcpGeometry, RayPlaneIntersection)
{
    const Eigen::Vector3d origin(0, 0, 10);
    const Eigen::Vector3d up = Eigen::Vector3d::UnitZ();
    const struct
    {
        const char *name;
        Eigen::Vector3d direction;
        double offset; // plane z = -offset
        bool hit;
        Eigen::Vector3d point;
    } cases[] = {
        {"down onto the ground", Eigen::Vector3d(1, 0, -1), 0.0, true, Eigen::Vector3d(10, 0, 0)},
        {"parallel", Eigen::Vector3d(1, 0, 0), 0.0, false, {}},
        {"plane behind", Eigen::Vector3d(0, 0, -1), -20.0, false, {}},
        {"plane above, ray up", Eigen::Vector3d(0, 0, 1), -20.0, true, Eigen::Vector3d(0, 0, 20)},
    };
    for (const auto &c : cases) {
        Eigen::Vector3d point = Eigen::Vector3d::Constant(-1);
        EXPECT_EQ(intersectRayPlane(origin, c.direction, up, c.offset, &point), c.hit) << c.name;
        if (c.hit)
            EXPECT_TRUE(point.isApprox(c.point, 1e-12)) << c.name;
    }
}

TEST(GcpGeometry, RobustTriangulationFindsTheRaysThatDisagree)
{
    const Eigen::Vector3d target(1, 2, 30);
    std::vector<GcpRay> rays;
    for (const Eigen::Vector3d centre : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(5, 0, 0), Eigen::Vector3d(0, 5, 0),
                                         Eigen::Vector3d(-5, 0, 1), Eigen::Vector3d(3, -4, 0)})
        rays.push_back(rayTowards(centre, target));
    // The fourth ray sees another target 2 m away; the fifth points away from the point.
    rays[3] = rayTowards(rays[3].centre, target + Eigen::Vector3d(2, 0, 0));
    rays[4].direction = -rays[4].direction;
    rays[4].bearing = rays[4].direction;

    std::vector<std::size_t> inliers;
    std::size_t count = 0;
    const Eigen::Vector3d point =
        triangulateRobust(rays, 0.3 * M_PI / 180.0, 1e-5, Eigen::Vector3d::Zero(), &inliers, &count);
    EXPECT_EQ(inliers, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(count, 3u);
    EXPECT_LT((point - target).norm(), 1e-6);
    std::vector<std::size_t> again;
    EXPECT_EQ(triangulateRobust(rays, 0.3 * M_PI / 180.0, 1e-5, Eigen::Vector3d::Zero(), &again), point);
    EXPECT_EQ(again, inliers);

    const Eigen::Vector3d given(7, 8, 9);
    EXPECT_EQ(triangulateRobust({rays[0]}, 0.01, 1e-5, given, &inliers), given);
    EXPECT_TRUE(inliers.empty());
}
