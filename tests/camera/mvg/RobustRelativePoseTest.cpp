#include "camera/mvg/cameras/PinholeIntrinsic.h"
#include "camera/mvg/cameras/SphericalIntrinsic.h"
#include "camera/mvg/sfm/SfM_Robust_Model_Estimation.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using mvg::sfm::RelativePose_Info;
using mvg::sfm::robustRelativePose;

namespace {

using Mat2X = Eigen::Matrix<double, 2, Eigen::Dynamic>;

// Two pinhole views of random points, the second rotated and moved; a share of the pairs is
// replaced by random pixels. Pixels carry Gaussian noise of sigma pixels.
struct TwoViewScene
{
    mvg::cameras::Pinhole_Intrinsic camera{1000, 800, 900.0, 500.0, 400.0};
    Eigen::Matrix3d R = Eigen::AngleAxisd(0.15, Eigen::Vector3d(0.2, 1.0, 0.1).normalized()).toRotationMatrix();
    Eigen::Vector3d C{1.0, 0.1, 0.05};
    Mat2X x1, x2;
    std::vector<bool> outlier;

    TwoViewScene(int n, double outlierShare, double sigma, unsigned seed = 7)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> lateral(-3.0, 3.0), depth(6.0, 12.0), u(0.0, 1000.0), v(0.0, 800.0);
        std::normal_distribution<double> noise(0.0, sigma);
        x1.resize(2, n);
        x2.resize(2, n);
        outlier.assign(std::size_t(n), false);
        for (int i = 0; i < n; ++i)
        {
            const Eigen::Vector3d X(lateral(random), lateral(random), depth(random));
            x1.col(i) = camera.project(X) + Eigen::Vector2d(noise(random), noise(random));
            x2.col(i) = camera.project(R * (X - C)) + Eigen::Vector2d(noise(random), noise(random));
            if (i < int(outlierShare * n))
            {
                x2.col(i) = Eigen::Vector2d(u(random), v(random));
                outlier[std::size_t(i)] = true;
            }
        }
    }
};

} // namespace

TEST(RobustRelativePoseTest, RecoversThePoseAndRejectsWrongPairs)
{
    const TwoViewScene scene(300, 0.25, 0.5);
    RelativePose_Info info;
    info.initial_residual_tolerance = 6.25;
    ASSERT_TRUE(robustRelativePose(&scene.camera, &scene.camera, scene.x1, scene.x2, info, {1000, 800}, {1000, 800},
                                   4096, 12));
    const double rotationError =
        Eigen::AngleAxisd(info.relativePose.rotation() * scene.R.transpose()).angle() * 180.0 / M_PI;
    EXPECT_LT(rotationError, 0.2);
    const double centreError = std::acos(std::clamp(info.relativePose.center().normalized().dot(scene.C.normalized()),
                                                    -1.0, 1.0)) * 180.0 / M_PI;
    EXPECT_LT(centreError, 2.0);
    EXPECT_NEAR(info.relativePose.center().norm(), 1.0, 1e-9);
    EXPECT_LE(info.found_residual_precision, 2.5);
    std::size_t wrong = 0;
    for (const std::uint32_t k : info.vec_inliers)
        wrong += scene.outlier[k] ? 1 : 0;
    EXPECT_GT(info.vec_inliers.size(), 200u);
    EXPECT_LT(wrong, 5u);
    EXPECT_TRUE(std::is_sorted(info.vec_inliers.begin(), info.vec_inliers.end()));

    // The same seed gives the same result.
    RelativePose_Info again;
    again.initial_residual_tolerance = 6.25;
    ASSERT_TRUE(robustRelativePose(&scene.camera, &scene.camera, scene.x1, scene.x2, again, {1000, 800},
                                   {1000, 800}, 4096, 12));
    EXPECT_EQ(again.vec_inliers, info.vec_inliers);
    EXPECT_EQ(again.relativePose.rotation(), info.relativePose.rotation());
}

TEST(RobustRelativePoseTest, FailsWithoutAMeaningfulModel)
{
    RelativePose_Info info;
    // Pure noise.
    const TwoViewScene noise(200, 1.0, 0.5);
    EXPECT_FALSE(robustRelativePose(&noise.camera, &noise.camera, noise.x1, noise.x2, info, {1000, 800},
                                    {1000, 800}));
    // Too few pairs for 13 inliers.
    const TwoViewScene few(12, 0.0, 0.0);
    EXPECT_FALSE(robustRelativePose(&few.camera, &few.camera, few.x1, few.x2, info, {1000, 800}, {1000, 800}));
    // A camera that is not a pinhole model; mismatched counts.
    const TwoViewScene good(100, 0.0, 0.3);
    const mvg::cameras::Intrinsic_Spherical sphere(1000, 500);
    EXPECT_FALSE(robustRelativePose(&sphere, &good.camera, good.x1, good.x2, info, {1000, 800}, {1000, 800}));
    EXPECT_FALSE(robustRelativePose(&good.camera, &good.camera, good.x1, good.x2.leftCols(50), info, {1000, 800},
                                    {1000, 800}));
    EXPECT_TRUE(info.vec_inliers.empty());
    EXPECT_TRUE(std::isinf(info.found_residual_precision));
}
