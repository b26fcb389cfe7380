#include "core/Rotations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace {

Eigen::Matrix3d rows(double a, double b, double c, double d, double e, double f, double g, double h, double i)
{
    Eigen::Matrix3d m;
    m << a, b, c, d, e, f, g, h, i;
    return m;
}

void expectMatrixNear(const Eigen::Matrix3d &actual, const Eigen::Matrix3d &expected, double tolerance)
{
    EXPECT_LE((actual - expected).cwiseAbs().maxCoeff(), tolerance) << "actual\n"
                                                                     << actual << "\nexpected\n"
                                                                     << expected;
}

// Difference of two angles in degrees, folded into [0, 180].
double angleDistance(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

TEST(Rotations, FixedMatricesAreInverseOfThemselvesOrTransposed)
{
    const Eigen::Matrix3d n = enuNedSwap();
    expectMatrixNear(n * n, Eigen::Matrix3d::Identity(), 0);
    const Eigen::Matrix3d p = bodyToCameraAxes();
    expectMatrixNear(p * p.transpose(), Eigen::Matrix3d::Identity(), 0);
    expectMatrixNear(bodyToCameraRotation(0, 0, 0), p, 1e-15);
    // A base pitch of -90 points the camera's optical axis down the body's z axis.
    const Eigen::Vector3d forward = bodyToCameraRotation(0, -90, 0) * Eigen::Vector3d(0, 0, 1);
    EXPECT_LE((forward - Eigen::Vector3d(0, 0, 1)).norm(), 1e-15);
}

TEST(Rotations, OmegaPhiKappaKnownValues)
{
    expectMatrixNear(omegaPhiKappaToRotation(0, 0, 0), Eigen::Matrix3d::Identity(), 0);
    double omega = 1, phi = 1, kappa = 1;
    rotationToOmegaPhiKappa(Eigen::Matrix3d::Identity(), omega, phi, kappa);
    EXPECT_EQ(omega, 0);
    EXPECT_EQ(phi, 0);
    EXPECT_EQ(kappa, 0);

    const Eigen::Matrix3d r = omegaPhiKappaToRotation(10, 20, 30);
    EXPECT_NEAR(r(0, 0), 0.813798, 1e-6);
    EXPECT_NEAR(r(0, 1), -0.469846, 1e-6);
    EXPECT_NEAR(r(0, 2), 0.342020, 1e-6);
    rotationToOmegaPhiKappa(r, omega, phi, kappa);
    EXPECT_NEAR(omega, 10, 1e-12);
    EXPECT_NEAR(phi, 20, 1e-12);
    EXPECT_NEAR(kappa, 30, 1e-12);
}

TEST(Rotations, OmegaPhiKappaClampsOutOfRangeEntries)
{
    Eigen::Matrix3d r = Eigen::Matrix3d::Identity();
    r(0, 2) = 1.0000001;
    double omega = 0, phi = 0, kappa = 0;
    rotationToOmegaPhiKappa(r, omega, phi, kappa);
    EXPECT_EQ(phi, 90.0);

    rotationToOmegaPhiKappa(rows(2, -3, 0.5, 0, -5, 4, 0, 0, -7), omega, phi, kappa);
    EXPECT_NEAR(omega, -135, 1e-12);
    EXPECT_NEAR(phi, 30, 1e-12);
    EXPECT_NEAR(kappa, 45, 1e-12);
}

TEST(Rotations, OmegaPhiKappaRoundTripsBelowNinetyDegreesPhi)
{
    for (double omega = -170; omega <= 180; omega += 35)
        for (double phi = -89; phi <= 89; phi += 22.25)
            for (double kappa = -175; kappa <= 180; kappa += 45) {
                double o = 0, p = 0, k = 0;
                rotationToOmegaPhiKappa(omegaPhiKappaToRotation(omega, phi, kappa), o, p, k);
                EXPECT_LE(angleDistance(o, omega), 1e-9);
                EXPECT_NEAR(p, phi, 1e-9);
                EXPECT_LE(angleDistance(k, kappa), 1e-9);
            }
}

TEST(Rotations, CameraRotationsOfLevelAndNadirCameras)
{
    // A level platform heading north looks north, camera x east, camera y down.
    expectMatrixNear(worldToCameraRotation(0, 0, 0, 0, 0, 0), rows(1, 0, 0, 0, 0, -1, 0, 1, 0), 1e-15);
    // omega = phi = kappa = 0 looks straight down, camera x east, camera y south.
    expectMatrixNear(omegaPhiKappaToCameraRotation(0, 0, 0), rows(1, 0, 0, 0, -1, 0, 0, 0, -1), 1e-15);
    const Eigen::Matrix3d flip = Eigen::Vector3d(1, -1, -1).asDiagonal();
    for (const auto &[o, p, k] : {std::tuple{12.0, -33.0, 170.0}, {-80.0, 5.0, -20.0}, {45.0, 60.0, 95.0}})
        expectMatrixNear(omegaPhiKappaToCameraRotation(o, p, k), flip * omegaPhiKappaToRotation(o, p, k).transpose(),
                         1e-14);

    double yaw = 1, pitch = 1, roll = 1;
    omegaPhiKappaToYawPitchRoll(0, 0, 0, yaw, pitch, roll);
    EXPECT_EQ(std::fabs(yaw), 0.0);
    EXPECT_NEAR(pitch, -90, 1e-12);
    EXPECT_EQ(roll, 0.0);
}

TEST(Rotations, YawPitchRollRoundTripsThroughWorldToCamera)
{
    for (double yaw = -179; yaw <= 180; yaw += 29)
        for (double pitch = -89.99; pitch <= 89.99; pitch += 19.998)
            for (double roll = -178; roll <= 180; roll += 41) {
                double y = 0, p = 0, r = 0;
                rotationToYawPitchRoll(worldToCameraRotation(yaw, pitch, roll, 0, 0, 0), y, p, r);
                EXPECT_LE(angleDistance(y, yaw), 1e-9);
                EXPECT_NEAR(p, pitch, 1e-9);
                EXPECT_LE(angleDistance(r, roll), 1e-9);
            }
}

struct GimbalCase
{
    double yaw, pitch, roll;
    double expectedYaw, expectedPitch, expectedRoll;
};

class NedToBodyGimbalLock : public ::testing::TestWithParam<GimbalCase>
{
};

TEST_P(NedToBodyGimbalLock, GivesAnglesThatRebuildTheRotation)
{
    const GimbalCase c = GetParam();
    const Eigen::Matrix3d m = nedToBodyRotation(c.yaw, c.pitch, c.roll);
    double yaw = 0, pitch = 0, roll = 0;
    nedToBodyAngles(m, yaw, pitch, roll);
    EXPECT_NEAR(yaw, c.expectedYaw, 1e-5);
    EXPECT_NEAR(pitch, c.expectedPitch, 1e-5);
    EXPECT_NEAR(roll, c.expectedRoll, 1e-5);
    expectMatrixNear(nedToBodyRotation(yaw, pitch, roll), m, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Rotations, NedToBodyGimbalLock,
                         ::testing::Values(GimbalCase{30, -90, 0, 30, -90, 0}, GimbalCase{30, -90, 20, 50, -90, 0},
                                           // At +90 the yaw is yaw - roll, the value that rebuilds the rotation.
                                           GimbalCase{30, 90, 0, 30, 90, 0}, GimbalCase{30, 90, 20, 10, 90, 0},
                                           // 89.999 degrees is already locked (roll folded into yaw) ...
                                           GimbalCase{30, 89.999, 20, 10, 89.999, 0},
                                           GimbalCase{30, -89.999, 20, 50, -89.999, 0},
                                           // ... 89.99 degrees is not.
                                           GimbalCase{30, 89.99, 20, 30, 89.99, 20}));

TEST(Rotations, NedToBodyAnglesRoundTripOverTheWholePitchRange)
{
    for (double pitch = -90; pitch <= 90; pitch += 0.5)
        for (double yaw = -180; yaw < 180; yaw += 37)
            for (double roll = -175; roll < 180; roll += 53) {
                const Eigen::Matrix3d m = nedToBodyRotation(yaw, pitch, roll);
                double y = 0, p = 0, r = 0;
                nedToBodyAngles(m, y, p, r);
                SCOPED_TRACE(testing::Message() << "yaw " << yaw << " pitch " << pitch << " roll " << roll);
                // Near the poles the pitch comes from asin, which loses digits there.
                const bool locked = std::fabs(pitch) > 89.99;
                expectMatrixNear(nedToBodyRotation(y, p, r), m, locked ? 1e-7 : 1e-12);
                EXPECT_NEAR(p, pitch, locked ? 1e-5 : 1e-9);
                if (std::fabs(pitch) < 89.9) {
                    EXPECT_LE(angleDistance(y, yaw), 1e-9);
                    EXPECT_LE(angleDistance(r, roll), 1e-9);
                }
            }
}

} // namespace
