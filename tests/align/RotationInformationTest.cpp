#include "align/global/ComputePairRelativePose.h"
#include "align/global/RotationInformation.h"
#include "camera/mvg/cameras/PinholeIntrinsic.h"

#include <Eigen/Eigenvalues>
#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <random>

using namespace mvg::sfm;

namespace {

// A 6x6 Hessian whose rotation block has the given eigenvalues (random eigenvectors) and no
// coupling to the position.
Matrix6d hessianWithRotationEigenvalues(const Eigen::Vector3d &values)
{
    const Eigen::Matrix3d V =
        Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    Matrix6d H = Matrix6d::Zero();
    H.topLeftCorner<3, 3>() = V * values.asDiagonal() * V.transpose();
    H.bottomRightCorner<3, 3>() = 5.0 * Eigen::Matrix3d::Identity();
    return H;
}

} // namespace

TEST(RotationInformationTest, ConditioningKnownAnswers)
{
    Eigen::Matrix3d out;
    // Slightly negative: -0.0015 >= -0.001 * max(2, 1), raised to 1e-8.
    ASSERT_TRUE(ConditionRotationHessian(hessianWithRotationEigenvalues({2, 1, -0.0015}), &out));
    const Eigen::Vector3d values = Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(out).eigenvalues();
    EXPECT_NEAR(values[0], 1e-8, 1e-12);
    EXPECT_NEAR(values[1], 1.0, 1e-12);
    EXPECT_NEAR(values[2], 2.0, 1e-12);
    EXPECT_FALSE(ConditionRotationHessian(hessianWithRotationEigenvalues({2, 1, -0.003}), &out));
    EXPECT_FALSE(ConditionRotationHessian(hessianWithRotationEigenvalues({5e-9, 1e-9, 0}), &out));

    // C = 0: the pseudo-inverse is 0 and the result is A itself.
    Matrix6d H = hessianWithRotationEigenvalues({3, 2, 1});
    H.bottomRightCorner<3, 3>().setZero();
    H.topRightCorner<3, 3>() = Eigen::Matrix3d::Constant(0.5);
    H.bottomLeftCorner<3, 3>() = Eigen::Matrix3d::Constant(0.5);
    ASSERT_TRUE(ConditionRotationHessian(H, &out));
    EXPECT_LT((out - H.topLeftCorner<3, 3>()).norm(), 1e-12);

    // A coupling is eliminated: A - B C^-1 B^T.
    Matrix6d coupled = Matrix6d::Identity() * 4.0;
    coupled(0, 3) = coupled(3, 0) = 2.0; // rotation x with position x
    ASSERT_TRUE(ConditionRotationHessian(coupled, &out));
    EXPECT_NEAR(out(0, 0), 4.0 - 2.0 * 2.0 / (4.0 + 4e-6), 1e-12);
    EXPECT_NEAR(out(1, 1), 4.0, 1e-12);

    Matrix6d broken = coupled;
    broken(1, 1) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(ConditionRotationHessian(broken, &out));
}

TEST(RotationInformationTest, StepsWeightAndEmptyFallback)
{
    double step = 0.0, floor = 0.0;
    NumericHessianSteps(0.0005, &step, &floor);
    EXPECT_EQ(step, 1e-5);
    EXPECT_EQ(floor, 1e-9);
    NumericHessianSteps(2.0, &step, &floor);
    EXPECT_DOUBLE_EQ(step, 0.02);
    EXPECT_DOUBLE_EQ(floor, 2e-6);

    // 14 angles: the element at index 7 of the sorted list.
    std::vector<double> angles{0.14, 0.13, 0.12, 0.11, 0.10, 0.09, 0.08, 0.07, 0.06, 0.05, 0.04, 0.03, 0.02, 0.015};
    EXPECT_DOUBLE_EQ(RelativePoseWeight(angles), 14 * 0.08);
    std::vector<double> small(20, 0.001);
    EXPECT_DOUBLE_EQ(RelativePoseWeight(small), 20 * 0.01);

    // No kept correspondence: every cost is 0, the fallback fails with the identity.
    const mvg::cameras::Pinhole_Intrinsic camera(640, 480, 500.0, 320.0, 240.0);
    const Eigen::Matrix<double, 2, Eigen::Dynamic> none(2, 0);
    const TwoViewObservations empty(camera, camera, none, none, {});
    Eigen::Matrix3d out = Eigen::Matrix3d::Zero();
    EXPECT_FALSE(NumericRotationHessian(mvg::geometry::Pose3(), empty, &out));
    EXPECT_EQ(out, Eigen::Matrix3d::Identity());
    const auto chosen = ChooseRotationInformation(false, {}, 1, mvg::geometry::Pose3(), empty);
    EXPECT_EQ(chosen.producer, 0);
    EXPECT_EQ(chosen.hessian, Eigen::Matrix3d::Identity());
}

TEST(RotationInformationTest, NumericFallbackAndTheAdjustmentsEntry)
{
    // Two views 1 apart looking at points 8 to 12 away: exact correspondences.
    const mvg::cameras::Pinhole_Intrinsic camera(640, 480, 500.0, 320.0, 240.0);
    const mvg::geometry::Pose3 pose(Eigen::AngleAxisd(0.05, Eigen::Vector3d::UnitY()).toRotationMatrix(),
                                    Eigen::Vector3d(1.0, 0.0, 0.0));
    std::mt19937 random(3);
    std::uniform_real_distribution<double> lateral(-3.0, 3.0), depth(8.0, 12.0);
    const int n = 60;
    Eigen::Matrix<double, 2, Eigen::Dynamic> u1(2, n), u2(2, n);
    std::vector<std::uint32_t> kept;
    for (int i = 0; i < n; ++i)
    {
        const Eigen::Vector3d X(lateral(random), lateral(random), depth(random));
        u1.col(i) = camera.project(X);
        u2.col(i) = camera.project(pose(X));
        kept.push_back(std::uint32_t(i));
    }
    const TwoViewObservations observations(camera, camera, u1, u2, kept);
    Vector6d zero = Vector6d::Zero();
    EXPECT_LT(TwoViewReprojectionCost(zero, pose, observations, 1e-6), 1e-12);

    Eigen::Matrix3d numeric;
    ASSERT_TRUE(NumericRotationHessian(pose, observations, &numeric));
    EXPECT_TRUE(numeric.isApprox(numeric.transpose(), 1e-12));
    EXPECT_GT(Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(numeric).eigenvalues().minCoeff(), 0.0);

    // An adjustment entry of 6x6 is taken (producer 1); 5x5, a missing entry or a failed
    // adjustment go to the fallback (producer 2).
    PoseInformationMap information;
    Eigen::MatrixXd entry = Eigen::MatrixXd::Identity(6, 6) * 7.0;
    information[1] = entry;
    const auto fromAdjustment = ChooseRotationInformation(true, information, 1, pose, observations);
    EXPECT_EQ(fromAdjustment.producer, 1);
    EXPECT_TRUE(fromAdjustment.hessian.isApprox(Eigen::Matrix3d::Identity() * 7.0));
    information[1] = Eigen::MatrixXd::Identity(5, 5);
    EXPECT_EQ(ChooseRotationInformation(true, information, 1, pose, observations).producer, 2);
    EXPECT_EQ(ChooseRotationInformation(true, information, 2, pose, observations).producer, 2);
    information[1] = entry;
    const auto fallback = ChooseRotationInformation(false, information, 1, pose, observations);
    EXPECT_EQ(fallback.producer, 2);
    EXPECT_TRUE(fallback.hessian.isApprox(numeric));
}
