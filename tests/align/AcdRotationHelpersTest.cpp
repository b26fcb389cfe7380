#include "align/averaging/ACDInternal.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <limits>

using namespace mvg::sfm::acd;

namespace {

Matrix3d axisAngle(double angle, const Vector3d &axis)
{
    return Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
}

} // namespace

TEST(AcdRotationLog, KnownAnswers)
{
    const Vector3d diagonal = Vector3d(1, 1, 0).normalized();
    struct Case
    {
        const char *name;
        Matrix3d M;
        Vector3d expected;
        double tolerance;
    };
    Matrix3d tiny = axisAngle(1e-9, Vector3d(0, 0, 1));
    const Case cases[] = {
        {"identity", Matrix3d::Identity(), Vector3d::Zero(), 0.0},
        {"1e-9 rad about z", tiny, 0.5 * Vector3d(tiny(2, 1) - tiny(1, 2), tiny(0, 2) - tiny(2, 0), tiny(1, 0) - tiny(0, 1)),
         0.0},
        {"pi about z", Vector3d(-1, -1, 1).asDiagonal(), Vector3d(0, 0, M_PI), 1e-15},
        {"pi about (1,1,0)/sqrt2", (Matrix3d() << 0, 1, 0, 1, 0, 0, 0, 0, -1).finished(), M_PI * diagonal, 1e-15},
        // Built with rounding: the trace lands just above −1 and acos gives π − ~1e-8.
        {"rounded pi about (1,1,0)/sqrt2", axisAngle(M_PI, diagonal), M_PI * diagonal, 5e-8},
        {"pi - 1e-7 about (1,2,3)", axisAngle(M_PI - 1e-7, Vector3d(1, 2, 3)), (M_PI - 1e-7) * Vector3d(1, 2, 3).normalized(),
         1e-8},
        {"pi - 1e-3 about (3,-1,2)", axisAngle(M_PI - 1e-3, Vector3d(3, -1, 2)),
         (M_PI - 1e-3) * Vector3d(3, -1, 2).normalized(), 1e-9},
        {"90 deg about x", axisAngle(M_PI / 2, Vector3d(1, 0, 0)), Vector3d(M_PI / 2, 0, 0), 1e-15},
        {"3 rad about (1,2,3)", axisAngle(3.0, Vector3d(1, 2, 3)), 3.0 * Vector3d(1, 2, 3).normalized(), 1e-9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Vector3d w = RotationLog(c.M);
        if (c.tolerance == 0.0)
            EXPECT_EQ(w, c.expected);
        else
            EXPECT_LT((w - c.expected).norm(), c.tolerance) << w.transpose();
    }
    EXPECT_EQ(RotationLog(Matrix3d::Identity()), Vector3d::Zero()); // exactly, no rounding
}

TEST(AcdRotationLog, TracePastTheValidRange)
{
    // (trace − 1)/2 slightly above 1 takes the first-order branch.
    Matrix3d above = Matrix3d::Identity();
    above(0, 0) += 1e-12;
    above(1, 0) = 2e-9;
    EXPECT_DOUBLE_EQ(RotationLog(above).z(), 1e-9);
    // Slightly below −1 takes the near-π branch with θ = π exactly.
    Matrix3d below = Vector3d(-1, -1, 1).asDiagonal();
    below(0, 0) -= 1e-12;
    below(1, 1) -= 1e-12;
    const Vector3d w = RotationLog(below);
    EXPECT_DOUBLE_EQ(w.norm(), M_PI);
    EXPECT_NEAR(std::abs(w.z()), M_PI, 1e-12);
}

TEST(AcdRotationLog, ExpIsItsInverse)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int k = 0; k < 200; ++k) {
        Vector3d v(u(rng), u(rng), u(rng));
        v *= (k % 7 == 0 ? 3.1 : 2.0) / std::max(v.norm(), 1e-3) * std::abs(u(rng));
        if (v.norm() >= M_PI)
            continue;
        EXPECT_LT((RotationLog(RotationExp(v)) - v).norm(), 1e-9) << v.transpose();
    }
    EXPECT_EQ(RotationExp(Vector3d(1e-17, 0, 0)), Matrix3d::Identity());
}

TEST(AcdRotationAngle, ClampsAndMapsNaNToPi)
{
    EXPECT_EQ(RotationAngle(Matrix3d::Identity()), 0.0);
    EXPECT_NEAR(RotationAngle(axisAngle(0.3, Vector3d(1, 2, 3))), 0.3, 1e-12);
    Matrix3d nan = Matrix3d::Identity();
    nan(0, 0) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(RotationAngle(nan), M_PI);
    EXPECT_EQ(RotationAngle(2.0 * Matrix3d::Identity()), 0.0);
}

TEST(AcdRelativeLookups, EitherKeyOrder)
{
    const Matrix3d R = axisAngle(0.4, Vector3d(0, 1, 1));
    RelativeMap forward{{{3, 5}, RelativeRotation(3, 5, R)}};
    RelativeMap reversed{{{5, 3}, RelativeRotation(5, 3, R)}};
    EXPECT_TRUE(GetRelativeRotation(forward, 5, 3).isApprox(R.transpose(), 0.0));
    EXPECT_TRUE(GetRelativeRotation(forward, 3, 5).isApprox(R, 0.0));
    EXPECT_TRUE(GetRelativeRotation(reversed, 5, 3).isApprox(R, 0.0));
    EXPECT_TRUE(GetRelativeRotation(reversed, 3, 5).isApprox(R.transpose(), 0.0));
    EXPECT_EQ(GetRelativeRotation(forward, 3, 4), Matrix3d::Identity());

    const Matrix3d K = Vector3d(4, 2, 1).asDiagonal();
    InformationMap own{{{1, 2}, K}};
    InformationMap other{{{2, 1}, K}};
    EXPECT_EQ(GetPairInformation(own, RelativeRotation(1, 2, R)), K);
    EXPECT_EQ(GetPairInformation(InformationMap{}, RelativeRotation(1, 2, R)), Matrix3d::Identity());
    EXPECT_EQ(GetPairInformation(other, RelativeRotation(1, 2, Matrix3d::Identity())), K);
    EXPECT_TRUE(GetPairInformation(other, RelativeRotation(1, 2, R)).isApprox(R.transpose() * K * R, 1e-15));
}

TEST(AcdAnchorFirstRotation, KeepsRelativeRotations)
{
    Rotations R{axisAngle(0.3, Vector3d(1, 0, 0)), axisAngle(1.3, Vector3d(0, 1, 0)), axisAngle(2.3, Vector3d(1, 1, 1))};
    const Matrix3d relative = R[2] * R[1].transpose();
    AnchorFirstRotation(R);
    EXPECT_TRUE(R[0].isApprox(Matrix3d::Identity(), 1e-15));
    EXPECT_TRUE((R[2] * R[1].transpose()).isApprox(relative, 1e-14));
    Rotations empty;
    AnchorFirstRotation(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(AcdProjectToRotation, KnownAnswers)
{
    const Matrix3d R = axisAngle(1.1, Vector3d(1, -2, 0.5));
    EXPECT_TRUE(ProjectToRotation(2.0 * R).isApprox(R, 1e-14));
    EXPECT_EQ(ProjectToRotation(Matrix3d::Zero()), Matrix3d::Identity());
    const Matrix3d flipped = ProjectToRotation(Vector3d(1, 1, -1).asDiagonal());
    EXPECT_NEAR(flipped.determinant(), 1.0, 1e-14);
    EXPECT_TRUE((flipped * flipped.transpose()).isApprox(Matrix3d::Identity(), 1e-14));
}

TEST(AcdProjectToRotation, AgreesWithTheSingularValueDecomposition)
{
    // Near-rotations, general matrices, negative determinants and near-singular ones.
    std::mt19937 rng(17);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (int k = 0; k < 2000; ++k) {
        Matrix3d M;
        for (int c = 0; c < 9; ++c)
            M.data()[c] = normal(rng);
        if (k % 4 == 0)
            M = 7.0 * axisAngle(3.0 * std::abs(normal(rng)), Vector3d(normal(rng), normal(rng), normal(rng)))
                + 0.05 * M;
        if (k % 4 == 1)
            M.col(2) = 1e-9 * M.col(2) + M.col(0) * 0.5;
        const Eigen::JacobiSVD<Matrix3d> svd(M, Eigen::ComputeFullU | Eigen::ComputeFullV);
        Matrix3d expected = svd.matrixU() * svd.matrixV().transpose();
        if (expected.determinant() < 0)
            expected = svd.matrixU() * Vector3d(1, 1, -1).asDiagonal() * svd.matrixV().transpose();
        const Matrix3d R = ProjectToRotation(M);
        EXPECT_LT((R - expected).norm(), 1e-6 / std::max(1e-3, svd.singularValues()[2] / svd.singularValues()[0]))
            << k;
        EXPECT_LT((R.transpose() * R - Matrix3d::Identity()).norm(), 1e-14) << k;
        EXPECT_NEAR(R.determinant(), 1.0, 1e-14) << k;
    }
}
