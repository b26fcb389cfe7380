#include "camera/PosePrior.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

Eigen::Matrix3d rows(std::initializer_list<double> values)
{
    Eigen::Matrix3d m;
    auto it = values.begin();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m(r, c) = *it++;
    return m;
}

TEST(PosePrior, Defaults)
{
    const PosePrior prior;
    EXPECT_EQ(prior.viewId, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(prior.pitch, -90.0);
    EXPECT_TRUE(prior.rotation().isApprox(rows({1, 0, 0, 0, -1, 0, 0, 0, -1})));
    EXPECT_NEAR((prior.cameraCenter() - prior.position).norm(), 0.0, 1e-12);
    EXPECT_FALSE(prior.hasPositionPrecision());
    EXPECT_FALSE(prior.hasHeightAboveGroundLevel());
    EXPECT_FALSE(prior.hasTargetDistance());
    EXPECT_FALSE(prior.hasMotion());
    EXPECT_EQ(PosePrior(7).viewId, 7u);
}

struct AttitudeCase
{
    double yaw, pitch, roll;
    Eigen::Matrix3d expected;
};

TEST(PosePrior, KnownAttitudes)
{
    const AttitudeCase cases[] = {
        {0, -90, 0, rows({1, 0, 0, 0, -1, 0, 0, 0, -1})},
        {90, -90, 0, rows({0, -1, 0, -1, 0, 0, 0, 0, -1})},
        {0, 0, 0, rows({1, 0, 0, 0, 0, -1, 0, 1, 0})},
    };
    for (const auto &c : cases) {
        PosePrior prior;
        prior.setRotation(c.yaw, c.pitch, c.roll, -1);
        EXPECT_NEAR((prior.rotation() - c.expected).norm(), 0.0, 1e-12) << c.yaw << " " << c.pitch;
    }
}

TEST(PosePrior, SettersAndPresenceTests)
{
    PosePrior prior;
    prior.setPositionPrecision(10, 100);
    EXPECT_EQ(prior.position_precision, Eigen::Vector3d(10, 10, 100));
    EXPECT_TRUE(prior.hasPositionPrecision());
    prior.setRotation(1, 2, 3, 0.5);
    prior.setRotation(4, 5, 6, -1);
    EXPECT_EQ(prior.angle_precision, 0.5);
    prior.setRotation(4, 5, 6, 0);
    EXPECT_EQ(prior.angle_precision, 0.0);
    for (double v : {std::nan(""), 0.0, -5.0, std::numeric_limits<double>::infinity()}) {
        prior.height_above_ground_level = v;
        EXPECT_FALSE(prior.hasHeightAboveGroundLevel()) << v;
    }
    prior.height_above_ground_level = 0.5;
    EXPECT_TRUE(prior.hasHeightAboveGroundLevel());
}

TEST(PosePrior, LeverArmAndMounting)
{
    PosePrior prior;
    prior.setPosition(100, 200, 50);
    prior.setPositionOffset(1, 0, 0);
    EXPECT_TRUE(prior.cameraCenter().isApprox(Eigen::Vector3d(100, 200, 49)));
    prior.setOffset(0, 0, 0, 10, 20, 30);
    EXPECT_TRUE(prior.cameraRotation().isApprox(prior.offsetPose().rotation() * prior.rotation()));
    EXPECT_TRUE(prior.cameraCenter().isApprox(prior.position)); // mounting angles do not move the centre
}

TEST(PosePrior, TransformByARotationAboutTheVertical)
{
    PosePrior prior;
    prior.setPosition(1, 2, 3);
    prior.setRotation(30, -20, 5, -1);
    Eigen::Matrix<double, 3, 4> t = Eigen::Matrix<double, 3, 4>::Zero();
    t.leftCols<3>() = Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    prior.transform(t);
    EXPECT_TRUE(prior.position.isApprox(Eigen::Vector3d(-2, 1, 3)));
    EXPECT_NEAR(prior.yaw, -60.0, 1e-9);
    EXPECT_NEAR(prior.pitch, -20.0, 1e-9);
    EXPECT_NEAR(prior.roll, 5.0, 1e-9);
}

TEST(PosePrior, TransformByIdentityCanonicalisesAngles)
{
    PosePrior prior;
    prior.setRotation(200, 10, 0, -1);
    Eigen::Matrix<double, 3, 4> t;
    t << Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero();
    prior.transform(t);
    EXPECT_NEAR(prior.yaw, -160.0, 1e-9);
    EXPECT_NEAR(prior.pitch, 10.0, 1e-9);
    EXPECT_NEAR(prior.roll, 0.0, 1e-9);
}

TEST(PosePrior, TransformScalesOffsetsAndMotion)
{
    PosePrior prior;
    prior.setPositionOffset(1, 2, 3);
    prior.motion.center = Eigen::Vector3d(1, 0, 0);
    Eigen::Matrix<double, 3, 4> t;
    t << 2.0 * Eigen::Matrix3d::Identity(), Eigen::Vector3d(5, 5, 5);
    prior.transform(t);
    EXPECT_EQ(prior.position, Eigen::Vector3d(5, 5, 5));
    EXPECT_EQ(prior.position_offset, Eigen::Vector3d(2, 4, 6));
    EXPECT_EQ(prior.motion.center, Eigen::Vector3d(2, 0, 0));
    EXPECT_EQ(prior.motion.rotation.angle(), 0.0);
}

} // namespace
