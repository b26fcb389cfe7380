#include "camera/Pose.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

Eigen::Matrix3d rotationAbout(const Eigen::Vector3d &axis, double angle)
{
    return Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
}

TEST(Pose, DefaultAndFromRotationTranslation)
{
    const Pose identity;
    EXPECT_EQ(identity(Eigen::Vector3d(1, 2, 3)), Eigen::Vector3d(1, 2, 3));
    const Eigen::Matrix3d r = rotationAbout({1, 1, 0}, 0.3);
    const Pose pose = Pose::fromRotationTranslation(r, Eigen::Vector3d(4, 5, 6));
    EXPECT_TRUE(pose.translation().isApprox(Eigen::Vector3d(4, 5, 6)));
    EXPECT_TRUE((pose.asMatrix() * Eigen::Vector4d(1, 2, 3, 1)).isApprox(pose(Eigen::Vector3d(1, 2, 3))));
}

TEST(Pose, MotionOverTheExposure)
{
    Pose pose(Eigen::Matrix3d::Identity(), Eigen::Vector3d(10, 10, 10));
    const Eigen::Vector3d x(1, -2, 3);
    EXPECT_EQ(pose.transformAt(x, 0.7), pose(x));
    pose.motion().center = Eigen::Vector3d(1, 2, 3);
    pose.motion().rotation = Eigen::AngleAxisd(0.1, Eigen::Vector3d::UnitZ());
    EXPECT_TRUE(pose.centerAt(-1.0).isApprox(Eigen::Vector3d(9, 8, 7)));
    EXPECT_TRUE(pose.transformAt(x, 0.0).isApprox(pose(x)));
    EXPECT_TRUE(pose.rotationAt(1.0).isApprox(rotationAbout({0, 0, 1}, 0.1)));
    EXPECT_TRUE(pose.asMatrixAt(0.5).col(3).isApprox(pose.translationAt(0.5)));
}

TEST(Pose, InverseAndComposition)
{
    Pose a(rotationAbout({1, 2, 3}, 0.4), Eigen::Vector3d(1, 2, 3));
    a.motion() = Pose::Motion(Eigen::AngleAxisd(0.2, Eigen::Vector3d::UnitX()), Eigen::Vector3d(0.5, 0, 0));
    const Pose inverse = a.inverse();
    EXPECT_FALSE(inverse.hasMotion());
    const Pose identity = a.compose(inverse);
    EXPECT_TRUE(identity.rotation().isIdentity(1e-12));
    EXPECT_NEAR(identity.center().norm(), 0.0, 1e-12);

    Pose b(rotationAbout({0, 1, 0}, 1.1), Eigen::Vector3d(-3, 0, 2));
    b.motion().center = Eigen::Vector3d(9, 9, 9);
    const Pose ab = a.compose(b);
    const Eigen::Vector3d x(2, -1, 5);
    EXPECT_TRUE(ab(x).isApprox(a(b(x))));
    // A's motion carried into B's frame; B's motion dropped.
    EXPECT_NEAR(ab.motion().rotation.angle(), 0.2, 1e-12);
    EXPECT_TRUE(ab.motion().rotation.axis().isApprox(b.rotation().transpose() * Eigen::Vector3d::UnitX()));
    EXPECT_TRUE(ab.motion().center.isApprox(b.rotation().transpose() * Eigen::Vector3d(0.5, 0, 0)));
}

TEST(PoseMotion, AngleAxisFromMatrix)
{
    const Pose::Motion identity(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
    EXPECT_EQ(identity.rotation.angle(), 0.0);
    EXPECT_EQ(identity.rotation.axis(), Eigen::Vector3d::UnitX());
    const Pose::Motion four(rotationAbout({0, 0, 1}, 4.0), Eigen::Vector3d::Zero());
    EXPECT_NEAR(four.rotation.angle(), 2 * M_PI - 4.0, 1e-12);
    EXPECT_TRUE(four.rotation.axis().isApprox(Eigen::Vector3d(0, 0, -1)));
}

TEST(PoseMotion, MovingTestAndTransform)
{
    Pose::Motion motion(Eigen::AngleAxisd(0.0, Eigen::Vector3d(0, 1, 0)), Eigen::Vector3d::Zero());
    EXPECT_FALSE(motion.isMoving());
    motion.rotation.angle() = std::nan("");
    EXPECT_TRUE(motion.isMoving());

    Pose::Motion m(Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitX()), Eigen::Vector3d(1, 2, 3));
    Eigen::Matrix<double, 3, 4> t;
    const Eigen::Matrix3d q = rotationAbout({0, 0, 1}, M_PI / 2);
    t << 2.0 * q, Eigen::Vector3d(100, 200, 300);
    m.transform(t);
    EXPECT_NEAR(m.rotation.angle(), 0.3, 1e-12);
    EXPECT_TRUE(m.rotation.axis().isApprox(q * Eigen::Vector3d::UnitX()));
    EXPECT_TRUE(m.center.isApprox(2.0 * q * Eigen::Vector3d(1, 2, 3)));
}

} // namespace
