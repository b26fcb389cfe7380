#include "camera/mvg/cameras/PinholeIntrinsic.h"
#include "camera/mvg/sfm/SfM_Resection.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <random>

using mvg::sfm::Resection_Info;
using mvg::sfm::robustResection;

namespace {

using Mat2X = Eigen::Matrix<double, 2, Eigen::Dynamic>;
using Mat3X = Eigen::Matrix<double, 3, Eigen::Dynamic>;

// Points in front of a distorted camera at a known pose; the first outlierShare of the pixels
// are replaced by random ones, the others carry Gaussian noise of sigma pixels.
struct ResectionScene
{
    mvg::cameras::Pinhole_Intrinsic_Radial_K3 camera{1000, 800, 900.0, 500.0, 400.0, -0.1, 0.02, 0.0};
    mvg::geometry::Pose3 pose{
        Eigen::AngleAxisd(0.4, Eigen::Vector3d(0.3, 1.0, -0.2).normalized()).toRotationMatrix(),
        Eigen::Vector3d(2.0, -1.0, 0.5)};
    Mat2X pixels;
    Mat3X points;

    ResectionScene(int n, double outlierShare, double sigma, unsigned seed = 3)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> lateral(-0.5, 0.5), depth(5.0, 15.0), u(0.0, 1000.0), v(0.0, 800.0);
        std::normal_distribution<double> noise(0.0, sigma);
        pixels.resize(2, n);
        points.resize(3, n);
        for (int i = 0; i < n; ++i)
        {
            const double z = depth(random);
            const Eigen::Vector3d inCamera(lateral(random) * z, lateral(random) * z * 0.8, z);
            points.col(i) = pose.rotation().transpose() * inCamera + pose.center();
            pixels.col(i) = i < int(outlierShare * n) ? Eigen::Vector2d(u(random), v(random))
                                                      : Eigen::Vector2d(camera.project(inCamera) +
                                                                        Eigen::Vector2d(noise(random), noise(random)));
        }
    }
};

double angleDeg(const Eigen::Matrix3d &a, const Eigen::Matrix3d &b)
{
    return Eigen::AngleAxisd(a.transpose() * b).angle() * 180.0 / M_PI;
}

} // namespace

TEST(RobustResectionTest, RecoversThePoseThroughNoiseAndOutliers)
{
    struct Case
    {
        const char *name;
        int points;
        double outliers;
        double sigma;
        double centreTolerance; // scene units (depths 5 to 15)
        double angleTolerance;  // degrees
    };
    const Case cases[] = {
        {"exact", 40, 0.0, 0.0, 1e-6, 1e-6},
        {"noisy", 200, 0.0, 0.5, 0.05, 0.1},
        {"half outliers", 200, 0.5, 0.5, 0.08, 0.15},
        {"few points", 10, 0.2, 0.3, 0.3, 0.6},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        const ResectionScene scene(c.points, c.outliers, c.sigma);
        Resection_Info info;
        ASSERT_TRUE(robustResection(scene.camera, scene.pixels, scene.points, info, 4096, 5, 6));
        EXPECT_LT((info.pose.center() - scene.pose.center()).norm(), c.centreTolerance);
        EXPECT_LT(angleDeg(info.pose.rotation(), scene.pose.rotation()), c.angleTolerance);
        const std::size_t outliers = std::size_t(c.outliers * c.points);
        // The far tail of the noise may be cut, never more.
        EXPECT_LE(info.vec_inliers.size(), std::size_t(c.points) - outliers);
        EXPECT_GE(double(info.vec_inliers.size()), 0.97 * double(std::size_t(c.points) - outliers));
        for (const std::uint32_t i : info.vec_inliers)
            EXPECT_GE(i, outliers) << "an outlier was kept";
        EXPECT_LT(info.found_residual_precision, c.sigma * 5 + 1e-6);
    }
}

TEST(RobustResectionTest, SameSeedSameResult)
{
    const ResectionScene scene(150, 0.3, 0.7);
    Resection_Info a, b;
    ASSERT_TRUE(robustResection(scene.camera, scene.pixels, scene.points, a, 1024, 9));
    ASSERT_TRUE(robustResection(scene.camera, scene.pixels, scene.points, b, 1024, 9));
    EXPECT_EQ(a.vec_inliers, b.vec_inliers);
    EXPECT_EQ(a.pose.rotation(), b.pose.rotation());
    EXPECT_EQ(a.pose.center(), b.pose.center());
}

TEST(RobustResectionTest, RefusesWhatCannotBePosed)
{
    const ResectionScene scene(60, 0.0, 0.5);
    const ResectionScene noise(60, 1.0, 0.0);
    const mvg::cameras::Pinhole_Intrinsic sizeless(0, 0, 900.0, 500.0, 400.0);
    struct Case
    {
        const char *name;
        const mvg::cameras::IntrinsicBase &camera;
        Mat2X pixels;
        Mat3X points;
        std::size_t minimumInliers;
    };
    const Case cases[] = {
        {"counts differ", scene.camera, scene.pixels, scene.points.leftCols(59), 6},
        {"three points", scene.camera, scene.pixels.leftCols(3), scene.points.leftCols(3), 3},
        {"random pixels", scene.camera, noise.pixels, noise.points, 6},
        {"fewer inliers than asked", scene.camera, scene.pixels, scene.points, 61},
        {"no image size", sizeless, scene.pixels, scene.points, 6},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Resection_Info info;
        info.found_residual_precision = -1.0;
        EXPECT_FALSE(robustResection(c.camera, c.pixels, c.points, info, 1024, 1, c.minimumInliers));
        EXPECT_TRUE(info.vec_inliers.empty());
        EXPECT_EQ(info.found_residual_precision, -1.0) << "info is left alone";
    }
}
