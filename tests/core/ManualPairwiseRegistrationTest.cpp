#include "core/ManualPairwiseRegistration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

namespace {

Eigen::Matrix3Xd knownSource()
{
    Eigen::Matrix3Xd s(3, 100);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 100; ++c)
            s(r, c) = std::log(2.0 * r + 10.0) / std::sqrt(c + 4.0) + std::sqrt(double(c)) / (r + 1.0);
    return s;
}

Eigen::Matrix3Xd transformed(const Eigen::Matrix3d &linear, const Eigen::Vector3d &t, const Eigen::Matrix3Xd &points)
{
    return (linear * points).colwise() + t;
}

double maxDifference(const Eigen::MatrixXd &a, const Eigen::MatrixXd &b)
{
    return (a - b).cwiseAbs().maxCoeff();
}

Eigen::Matrix3Xd randomPoints(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
    Eigen::Matrix3Xd points(3, count);
    for (int c = 0; c < count; ++c)
        for (int r = 0; r < 3; ++r)
            points(r, c) = coordinate(random);
    return points;
}

TEST(Find3DAffineTransform, KnownAnswer)
{
    const Eigen::Matrix3d twoR = Eigen::Quaterniond(1, 3, 5, 2).normalized().toRotationMatrix() * 2.0;
    Eigen::Matrix3d expected;
    expected << -38, 52, 44, 68, 26, 28, 4, 52, -58;
    expected /= 39.0;
    ASSERT_LT(maxDifference(twoR, expected), 1e-15);

    const Eigen::Matrix3Xd source = knownSource();
    const Eigen::Vector3d shift(-5, 6, -27);
    const Eigen::Matrix3Xd target = transformed(expected, shift, source);
    const Eigen::Affine3d result = Find3DAffineTransform(source, target, false, false);
    EXPECT_LE(maxDifference(result.linear(), expected), 1e-13);
    EXPECT_LE(maxDifference(result.translation(), shift), 1e-13);
}

TEST(Find3DAffineTransform, FixedScaleGivesTheRigidFitThroughTheCentroids)
{
    const Eigen::Matrix3d rotation = Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, -2, 0.5).normalized()).matrix();
    const Eigen::Matrix3Xd source = randomPoints(12, 7);
    const Eigen::Matrix3Xd target = transformed(3.0 * rotation, Eigen::Vector3d(10, -4, 2), source);

    const Eigen::Affine3d rigid = Find3DAffineTransform(source, target, true, false);
    EXPECT_LE(maxDifference(rigid.linear(), rotation), 1e-12);
    const Eigen::Vector3d movedCentroid = rigid * Eigen::Vector3d(source.rowwise().mean());
    EXPECT_LE(maxDifference(movedCentroid, target.rowwise().mean()), 1e-10);
}

TEST(Find3DAffineTransform, MirroredTargetGivesAProperRotation)
{
    const Eigen::Matrix3Xd source = randomPoints(10, 11);
    Eigen::Matrix3Xd target = source;
    target.row(0) *= -1.0;
    const Eigen::Affine3d result = Find3DAffineTransform(source, target, true, false);
    EXPECT_NEAR(result.linear().determinant(), 1.0, 1e-12);
    EXPECT_LE(maxDifference(result.linear() * result.linear().transpose(), Eigen::Matrix3d::Identity()), 1e-12);
}

TEST(Find3DAffineTransform, DegenerateInputsGiveTheIdentity)
{
    const Eigen::Matrix4d identity = Eigen::Matrix4d::Identity();
    EXPECT_EQ(Find3DAffineTransform(Eigen::Matrix3Xd(3, 0), Eigen::Matrix3Xd(3, 0), false, false).matrix(), identity);
    EXPECT_EQ(Find3DAffineTransform(Eigen::Matrix3Xd::Ones(3, 1), Eigen::Matrix3Xd::Zero(3, 1), false, false).matrix(),
              identity);
    Eigen::Matrix3Xd coincident(3, 2);
    coincident << 1, 1, 2, 2, 3, 3;
    const Eigen::Matrix3Xd other = randomPoints(2, 3);
    for (bool fixedScale : {false, true}) {
        EXPECT_EQ(Find3DAffineTransform(coincident, other, fixedScale, false).matrix(), identity);
        EXPECT_EQ(Find3DAffineTransform(other, coincident, fixedScale, true).matrix(), identity);
    }
    EXPECT_THROW(Find3DAffineTransform(randomPoints(3, 1), randomPoints(4, 2), true, true), std::logic_error);
}

TEST(Find3DAffineTransform, FixedZAxisRecoversATurnAboutZ)
{
    const Eigen::Matrix3d turn = Eigen::AngleAxisd(2.2, Eigen::Vector3d::UnitZ()).matrix();
    const Eigen::Vector3d shift(100, -40, 12.5);
    const Eigen::Matrix3Xd source = randomPoints(8, 5);
    const Eigen::Matrix3Xd target = transformed(1.5 * turn, shift, source);
    const Eigen::Affine3d result = Find3DAffineTransform(source, target, false, true);
    EXPECT_LE(maxDifference(result.linear(), 1.5 * turn), 1e-12);
    EXPECT_LE(maxDifference(result.translation(), shift), 1e-10);
}

// With Z fixed a mirrored plan must not turn the object upside down: the best
// turn about Z is returned, heights keep their sign and order.
TEST(Find3DAffineTransform, FixedZAxisNeverReversesZ)
{
    const Eigen::Matrix3Xd source = randomPoints(9, 13);
    Eigen::Matrix3Xd mirrored = source;
    mirrored.row(1) *= -1.0;
    mirrored.row(2).array() += 30.0;
    for (const Eigen::Matrix3Xd &target : {mirrored, randomPoints(9, 17)}) {
        for (bool fixedScale : {false, true}) {
            const Eigen::Affine3d result = Find3DAffineTransform(source, target, fixedScale, true);
            const Eigen::Matrix3d a = result.linear();
            const double s = fixedScale ? 1.0 : a.col(0).norm();
            EXPECT_NEAR(a(2, 2), s, 1e-12);
            EXPECT_EQ(a(2, 0), 0.0);
            EXPECT_EQ(a(2, 1), 0.0);
            EXPECT_EQ(a(0, 2), 0.0);
            EXPECT_EQ(a(1, 2), 0.0);
            EXPECT_NEAR(a.determinant(), s * s * s, 1e-9);
        }
    }
    // The mirrored plan with heights shifted by 30: the vertical offset is kept.
    const Eigen::Affine3d rigid = Find3DAffineTransform(source, mirrored, true, true);
    const Eigen::Matrix3Xd moved = transformed(rigid.linear(), rigid.translation(), source);
    EXPECT_LE(maxDifference(moved.row(2), mirrored.row(2)), 1e-10);
}

TEST(ManualPairwiseRegistration, OptionsAndResiduals)
{
    ManualPairwiseRegistration registration;
    EXPECT_TRUE(registration.fixedScale());
    EXPECT_TRUE(registration.fixedZAxis());
    EXPECT_EQ(registration.estimateSimilarityTransform().matrix(), Eigen::Matrix4d::Identity());
    EXPECT_EQ(registration.residuals().cols(), 0);

    registration.setFixedScale(false);
    registration.setFixedZAxis(false);
    EXPECT_FALSE(registration.fixedScale());
    EXPECT_FALSE(registration.fixedZAxis());

    Eigen::Matrix3Xd one(3, 1), other(3, 1);
    one << 1, 2, 3;
    other << 4, -6, 3.5;
    registration.setSourcePoints(one);
    registration.setTargetPoints(other);
    const Eigen::Matrix3Xd plain = registration.residuals();
    ASSERT_EQ(plain.cols(), 1);
    EXPECT_EQ(plain.col(0), Eigen::Vector3d(3, 8, 0.5));

    const Eigen::Matrix3d rotation = Eigen::AngleAxisd(-1.1, Eigen::Vector3d(0.3, 0.4, -1).normalized()).matrix();
    const Eigen::Matrix3Xd source = randomPoints(6, 23);
    const Eigen::Matrix3Xd target = transformed(0.25 * rotation, Eigen::Vector3d(1, 2, 3), source);
    registration.setSourcePoints(source);
    registration.setTargetPoints(target);
    EXPECT_EQ(registration.sourcePoints(), source);
    EXPECT_EQ(registration.targetPoints(), target);
    EXPECT_LE(registration.residuals().maxCoeff(), 1e-12);
    EXPECT_LE(maxDifference(registration.estimateSimilarityTransform().linear(), 0.25 * rotation), 1e-12);

    // A deliberate error in one pair shows up as that pair's per-axis magnitudes.
    Eigen::Matrix3Xd shifted = target;
    shifted(0, 2) += 0.5;
    registration.setTargetPoints(shifted);
    EXPECT_GT(registration.residuals()(0, 2), registration.residuals()(0, 0));
    EXPECT_TRUE((registration.residuals().array() >= 0).all());

    registration.setTargetPoints(randomPoints(5, 1));
    EXPECT_THROW(registration.estimateSimilarityTransform(), std::logic_error);
    try {
        registration.residuals();
        FAIL() << "residuals accepted lists of different lengths";
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "Find3DAffineTransform(): input data mis-match");
    }
    EXPECT_EQ(registration.sourcePoints(), source);
}

} // namespace
