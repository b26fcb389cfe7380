#include "camera/mvg/geometry/Pose3.h"
#include "camera/mvg/geometry/RigidTransformationSrt.h"
#include "camera/mvg/geometry/Similarity3.h"

#include <gtest/gtest.h>

#include <random>

using namespace mvg::geometry;

namespace {

Eigen::Matrix3d someRotation()
{
    return Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
}

Eigen::MatrixXd randomPoints(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    Eigen::MatrixXd points(3, count);
    for (int i = 0; i < count; ++i)
        points.col(i) << u(random), u(random), u(random);
    return points;
}

TEST(Pose3, TransformInverseAndComposition)
{
    const Pose3 pose(someRotation(), Eigen::Vector3d(1, 2, 3));
    const Eigen::Vector3d x(4, -5, 6);
    EXPECT_TRUE(pose(x).isApprox(someRotation() * (x - Eigen::Vector3d(1, 2, 3))));
    EXPECT_TRUE(pose.inverse()(pose(x)).isApprox(x));
    const Pose3 identity = pose * pose.inverse();
    EXPECT_TRUE(identity.rotation().isIdentity(1e-12));
    EXPECT_NEAR(identity.center().norm(), 0.0, 1e-12);
    const Pose3 other(someRotation().transpose(), Eigen::Vector3d(-7, 0, 2));
    EXPECT_TRUE((pose * other)(x).isApprox(pose(other(x))));
    EXPECT_TRUE(pose.asMatrix().leftCols<3>().isApprox(pose.rotation()));
    EXPECT_TRUE((pose.asMatrix() * x.homogeneous()).isApprox(pose(x)));
}

TEST(Pose3, MotionMovesThePoseOverTheExposure)
{
    Pose3 pose(Eigen::Matrix3d::Identity(), Eigen::Vector3d(10, 10, 10));
    EXPECT_FALSE(pose.hasMotion());
    pose.motion().center = Eigen::Vector3d(1, 2, 3);
    EXPECT_TRUE(pose.hasMotion());
    EXPECT_EQ(pose.centerAt(-1.0), Eigen::Vector3d(9, 8, 7));
    EXPECT_EQ(pose.transformAt(Eigen::Vector3d(1, 1, 1), 0.0), pose(Eigen::Vector3d(1, 1, 1)));
    pose.motion().rotation = Eigen::AngleAxisd(std::nan(""), Eigen::Vector3d::UnitZ());
    pose.motion().center.setZero();
    EXPECT_TRUE(pose.hasMotion());
}

TEST(FindRTS, RecoversAKnownSimilarity)
{
    const Eigen::MatrixXd source = randomPoints(10, 1);
    const Eigen::Vector3d translation(5, -3, 100);
    const Eigen::MatrixXd target = ((2.0 * someRotation()) * source).colwise() + translation;
    double s = 0;
    Eigen::Vector3d t;
    Eigen::Matrix3d r;
    ASSERT_TRUE(FindRTS(source, target, &s, &t, &r));
    EXPECT_NEAR(s, 2.0, 1e-12);
    EXPECT_TRUE(r.isApprox(someRotation(), 1e-12));
    EXPECT_TRUE(t.isApprox(translation, 1e-10));
}

TEST(FindRTS, ThreePointsArePlanarButSolvable)
{
    const Eigen::MatrixXd source = randomPoints(3, 2);
    const Eigen::MatrixXd target = ((0.5 * someRotation()) * source).colwise() + Eigen::Vector3d(1, 1, 1);
    double s = 0;
    Eigen::Vector3d t;
    Eigen::Matrix3d r;
    ASSERT_TRUE(FindRTS(source, target, &s, &t, &r));
    EXPECT_NEAR(s, 0.5, 1e-10);
    EXPECT_TRUE(r.isApprox(someRotation(), 1e-10));
}

TEST(FindRTS, RefusesTooFewPointsAndReflections)
{
    double s = 0;
    Eigen::Vector3d t;
    Eigen::Matrix3d r;
    const Eigen::MatrixXd two = randomPoints(2, 3);
    EXPECT_FALSE(FindRTS(two, two, &s, &t, &r));
    const Eigen::MatrixXd source = randomPoints(8, 4);
    const Eigen::MatrixXd mirrored = Eigen::Vector3d(1, 1, -1).asDiagonal() * source;
    EXPECT_FALSE(FindRTS(source, mirrored, &s, &t, &r));
    const Eigen::MatrixXd collapsed = Eigen::MatrixXd::Zero(3, 8);
    EXPECT_FALSE(FindRTS(source, collapsed, &s, &t, &r));
}

TEST(RefineRTS, ReducesTheResidualOfNoisyData)
{
    const Eigen::MatrixXd source = randomPoints(20, 5);
    Eigen::MatrixXd target = ((1.5 * someRotation()) * source).colwise() + Eigen::Vector3d(3, 2, 1);
    std::mt19937 random(9);
    std::normal_distribution<double> noise(0.0, 0.5);
    for (int i = 0; i < target.size(); ++i)
        target.data()[i] += noise(random);
    double s = 0;
    Eigen::Vector3d t;
    Eigen::Matrix3d r;
    ASSERT_TRUE(FindRTS(source, target, &s, &t, &r));
    const auto cost = [&](double sc, const Eigen::Vector3d &tr, const Eigen::Matrix3d &ro) {
        return (target - ((sc * ro * source).colwise() + tr)).squaredNorm();
    };
    const double before = cost(s, t, r);
    Refine_RTS(source, target, &s, &t, &r);
    EXPECT_LE(cost(s, t, r), before + 1e-9);
    EXPECT_NEAR(r.determinant(), 1.0, 1e-12);
    EXPECT_NEAR(s, 1.5, 1e-2);
}

TEST(Similarity3, MovesPointsAndCameraPoses)
{
    const Similarity3 sim(Pose3(someRotation(), Eigen::Vector3d(1, 0, 0)), 3.0);
    const Eigen::Vector3d x(2, 3, 4);
    EXPECT_TRUE(sim(x).isApprox(3.0 * someRotation() * (x - Eigen::Vector3d(1, 0, 0))));
    const Pose3 camera(Eigen::Matrix3d::Identity(), Eigen::Vector3d(0, 0, 5));
    const Pose3 moved = sim(camera);
    // The moved camera sees the moved point in the same direction.
    EXPECT_TRUE(moved(sim(x)).normalized().isApprox(camera(x).normalized()));
}

} // namespace
