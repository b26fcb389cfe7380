#include "camera/mvg/multiview/Triangulation.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>

using mvg::multiview::ETriangulationMethod;
using mvg::multiview::Triangulate2View;

namespace {

struct Camera
{
    Eigen::Matrix3d R;
    Eigen::Vector3d t; // x_cam = R X + t
    Eigen::Vector3d bearing(const Eigen::Vector3d &X) const { return (R * X + t).normalized(); }
};

Camera camera(const Eigen::Vector3d &axis, double angle, const Eigen::Vector3d &centre)
{
    const Eigen::Matrix3d R = Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
    return {R, -R * centre};
}

} // namespace

TEST(TriangulationTest, InverseDepthWeightedMidpoint)
{
    const Camera a = camera({0, 1, 0}, 0.1, {0, 0, 0});
    const Camera b = camera({1, 1, 0}, -0.2, {2, 0.5, -0.3});
    const Eigen::Vector3d X(0.7, -0.4, 6.0);
    Eigen::Vector3d found;
    ASSERT_TRUE(Triangulate2View(a.R, a.t, b.R, b.t, a.bearing(X), b.bearing(X), found));
    EXPECT_LT((found - X).norm(), 1e-9);
    // Bearings need not be unit length.
    ASSERT_TRUE(Triangulate2View(a.R, a.t, b.R, b.t, 3.0 * a.bearing(X), 0.5 * b.bearing(X), found,
                                 ETriangulationMethod::INVERSE_DEPTH_WEIGHTED_MIDPOINT));
    EXPECT_LT((found - X).norm(), 1e-9);

    // Skew rays: the point lies between them, within their gap of both.
    const Eigen::Vector3d offset(0.0, 0.01, 0.0);
    ASSERT_TRUE(Triangulate2View(a.R, a.t, b.R, b.t, a.bearing(X), b.bearing(X + offset), found));
    const auto rayDistance = [&found](const Camera &cam, const Eigen::Vector3d &through) {
        const Eigen::Vector3d centre = -cam.R.transpose() * cam.t;
        const Eigen::Vector3d dir = (through - centre).normalized();
        return (found - centre - (found - centre).dot(dir) * dir).norm();
    };
    EXPECT_LT(rayDistance(a, X), 0.01);
    EXPECT_LT(rayDistance(b, X + offset), 0.01);

    // A point behind both cameras, and parallel rays, are not adequate.
    EXPECT_FALSE(Triangulate2View(a.R, a.t, b.R, b.t, -a.bearing(X), -b.bearing(X), found));
    const Camera c = camera({0, 1, 0}, 0.0, {1, 0, 0});
    const Camera d = camera({0, 1, 0}, 0.0, {0, 0, 0});
    EXPECT_FALSE(Triangulate2View(c.R, c.t, d.R, d.t, {0, 0, 1}, {0, 0, 1}, found));
    EXPECT_THROW(Triangulate2View(c.R, c.t, d.R, d.t, {0, 0, 1}, {0.1, 0, 1}, found,
                                  ETriangulationMethod::DIRECT_LINEAR_TRANSFORM),
                 std::invalid_argument);
}
