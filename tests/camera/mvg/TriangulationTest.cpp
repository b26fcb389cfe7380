#include "camera/mvg/multiview/Triangulation.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>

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
}

namespace {

double angleBetween(const Eigen::Vector3d &a, const Eigen::Vector3d &b)
{
    return std::atan2(a.cross(b).norm(), a.dot(b));
}

const ETriangulationMethod kAllMethods[] = {
    ETriangulationMethod::DIRECT_LINEAR_TRANSFORM, ETriangulationMethod::L1_ANGULAR,
    ETriangulationMethod::LINFINITY_ANGULAR, ETriangulationMethod::INVERSE_DEPTH_WEIGHTED_MIDPOINT};

} // namespace

TEST(TriangulationTest, EveryMethodRecoversExactPointsAndRejectsBadGeometry)
{
    const Camera a = camera({0, 1, 0}, 0.1, {0, 0, 0});
    const Camera b = camera({1, 1, 0}, -0.2, {2, 0.5, -0.3});
    const Camera c = camera({0, 1, 0}, 0.0, {1, 0, 0});
    const Camera d = camera({0, 1, 0}, 0.0, {0, 0, 0});
    const Eigen::Vector3d X(0.7, -0.4, 6.0);
    for (const ETriangulationMethod method : kAllMethods)
    {
        SCOPED_TRACE(static_cast<int>(method));
        Eigen::Vector3d found;
        ASSERT_TRUE(Triangulate2View(a.R, a.t, b.R, b.t, 2.0 * a.bearing(X), 0.3 * b.bearing(X), found, method));
        EXPECT_LT((found - X).norm(), 1e-8);
        // Sideways bearings (the point beside the cameras, depth 0 along the optical axis).
        const Eigen::Vector3d side(-5.0, 0.2, 0.0);
        const Camera e = camera({0, 0, 1}, 0.0, {0, 0, 0});
        const Camera f = camera({0, 0, 1}, 0.0, {0, 1, 0});
        ASSERT_TRUE(Triangulate2View(e.R, e.t, f.R, f.t, e.bearing(side), f.bearing(side), found, method));
        EXPECT_LT((found - side).norm(), 1e-8);
        // Behind both cameras; parallel rays.
        EXPECT_FALSE(Triangulate2View(a.R, a.t, b.R, b.t, -a.bearing(X), -b.bearing(X), found, method));
        EXPECT_FALSE(Triangulate2View(c.R, c.t, d.R, d.t, {0, 0, 1}, {0, 0, 1}, found, method));
    }
    // Codes above 3 fail.
    Eigen::Vector3d found;
    EXPECT_FALSE(Triangulate2View(a.R, a.t, b.R, b.t, a.bearing(X), b.bearing(X), found,
                                  static_cast<ETriangulationMethod>(4)));
    EXPECT_FALSE(found.allFinite());
}

TEST(TriangulationTest, AngularMethodsCorrectTheRaysOntoOneEpipolarPlane)
{
    // Camera 0 at the origin, camera 1 at (1, 0, 0), both looking along +z; the epipolar plane of
    // camera 0's ray (0, 0, 1) is y = 0. Camera 1's ray leaves it by 0.05 / 5 in y.
    const Camera c0 = camera({0, 1, 0}, 0.0, {0, 0, 0});
    const Camera c1 = camera({0, 1, 0}, 0.0, {1, 0, 0});
    const Eigen::Vector3d f0(0, 0, 1);
    const Eigen::Vector3d f1(-1, 0.05, 5);

    // L1 moves only the ray whose correction is smaller; camera 1's ray is the one nearer the
    // baseline's normal plane, so it is projected onto y = 0: the point is exactly (0, 0, 5).
    Eigen::Vector3d l1;
    ASSERT_TRUE(Triangulate2View(c0.R, c0.t, c1.R, c1.t, f0, f1, l1, ETriangulationMethod::L1_ANGULAR));
    EXPECT_LT((l1 - Eigen::Vector3d(0, 0, 5)).norm(), 1e-12);

    // L-infinity moves both rays by the same angle, and its largest change is not above L1's.
    Eigen::Vector3d li;
    ASSERT_TRUE(Triangulate2View(c0.R, c0.t, c1.R, c1.t, f0, f1, li, ETriangulationMethod::LINFINITY_ANGULAR));
    const double e0 = angleBetween(f0, li - Eigen::Vector3d(0, 0, 0));
    const double e1 = angleBetween(f1, li - Eigen::Vector3d(1, 0, 0));
    EXPECT_NEAR(e0, e1, 1e-12);
    const double l1Largest =
        std::max(angleBetween(f0, l1), angleBetween(f1, l1 - Eigen::Vector3d(1, 0, 0)));
    EXPECT_LE(e0, l1Largest + 1e-15);
    EXPECT_GT(e0, 0.0);
}

TEST(TriangulationTest, DltKnownAnswers)
{
    Eigen::Matrix<double, 3, 4> P1, P2;
    P1 << Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero();
    P2 << Eigen::Matrix3d::Identity(), Eigen::Vector3d(-1, 0, 0); // centre (1, 0, 0)
    Eigen::Vector3d X;
    mvg::multiview::TriangulateDLT(P1, Eigen::Vector3d(0.1, 0.2, 1), P2, Eigen::Vector3d(-0.1, 0.2, 1), &X);
    EXPECT_LT((X - Eigen::Vector3d(0.5, 1.0, 5.0)).norm(), 1e-12);
    // Parallel rays meet at infinity: the homogeneous point has w = 0 and the ray's direction.
    Eigen::Vector4d H;
    mvg::multiview::TriangulateDLT(P1, Eigen::Vector3d(0, 0, 1), P2, Eigen::Vector3d(0, 0, 1), &H);
    EXPECT_NEAR(H.w(), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(H.z()), 1.0, 1e-12);
}
