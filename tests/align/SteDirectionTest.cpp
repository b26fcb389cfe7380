#include "align/cyclesync/SteDirection.h"
#include "align/cyclesync/SteKernels.h"
#include "tests/align/SyntheticDirectionMaps.h"

#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>

#include <cmath>
#include <iostream>
#include <random>
#include <sstream>

using align::computeSteDirection;
using align::SteOptions;
using align::SteResult;

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

double angleDeg(const Eigen::Vector3d &a, const Eigen::Vector3d &b)
{
    return std::atan2(a.cross(b).norm(), a.dot(b)) / kDeg;
}

// Noise-free rays of points at distance r from the midpoint, roughly across the baseline, so that
// every pair has a parallax sine close to |c2 - c1| / r.
korvenda::test::RayPairs raysAtDistance(const Eigen::Vector3d &c1, const Eigen::Vector3d &c2, int count, double r,
                                        std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> normal;
    const Eigen::Vector3d axis = (c2 - c1).normalized(), mid = 0.5 * (c1 + c2);
    korvenda::test::RayPairs rays;
    rays.first.resize(3, count);
    rays.second.resize(3, count);
    for (int i = 0; i < count; ++i)
    {
        Eigen::Vector3d u(normal(rng), normal(rng), normal(rng));
        u = (u - 0.9 * u.dot(axis) * axis).normalized();
        const Eigen::Vector3d X = mid + r * u;
        rays.first.col(i) = (X - c1).normalized();
        rays.second.col(i) = (X - c2).normalized();
    }
    return rays;
}

const bool kQuiet = false;

} // namespace

TEST(SteDirectionTest, WorkedValuesOfTheDefaults)
{
    const SteOptions options;
    EXPECT_NEAR(align::SteParallaxFloor(options), 0.087266, 1e-6);
    EXPECT_NEAR(align::SteInlierThreshold(0.5, options), 0.05236, 1e-5);
    EXPECT_EQ(align::SteInlierThreshold(0.9, options), 0.05); // the floor of the threshold
    EXPECT_STREQ(align::SteGateName(align::kSteGateVoteMargin), "vote_margin");
    EXPECT_STREQ(align::SteGateName(align::kTooFewInliers), "inliers");
}

TEST(SteDirectionTest, NoiseFreePairGivesTheUnitBaseline)
{
    const Eigen::Vector3d c1(1, 2, 3), c2(2.5, 1.0, 3.4);
    const auto rays = korvenda::test::makeRayPairs(c1, c2, 150, 4.0, 0.0, 0.0, 3);
    const SteResult r = computeSteDirection(&kQuiet, rays.first, rays.second, SteOptions());
    ASSERT_TRUE(r.success) << align::SteGateName(r.gate);
    EXPECT_EQ(r.gate, align::kSteGateNone);
    EXPECT_LT((r.direction - (c2 - c1).normalized()).norm(), 1e-9);
    EXPECT_EQ(r.observations, 150);
    EXPECT_EQ(r.inliers, r.validNormals);
    EXPECT_EQ(r.frontVotes, r.inliers - r.guardSkipped);
    EXPECT_NEAR(r.planeConcentration, 1.0, 1e-9);

    const SteResult swapped = computeSteDirection(&kQuiet, rays.second, rays.first, SteOptions());
    ASSERT_TRUE(swapped.success);
    EXPECT_LT((swapped.direction + (c2 - c1).normalized()).norm(), 1e-9);
}

TEST(SteDirectionTest, RefusalsAndTheirGates)
{
    const Eigen::Vector3d c1(0, 0, 0), c2(1, 0, 0);
    const auto rays = korvenda::test::makeRayPairs(c1, c2, 60, 4.0, 0.0, 0.0, 5);
    const Eigen::Matrix3Xd none(3, 0);

    SteResult r = computeSteDirection(&kQuiet, none, none, SteOptions());
    EXPECT_EQ(r.gate, align::kSteGateInput);
    EXPECT_EQ(r.observations, 0);
    r = computeSteDirection(&kQuiet, rays.first, rays.second.leftCols(59), SteOptions());
    EXPECT_EQ(r.gate, align::kSteGateInput);
    EXPECT_EQ(r.observations, 60);
    EXPECT_EQ(r.validNormals, 0);
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.direction.isZero());

    SteOptions noGammas;
    noGammas.ste_gammas = {1.0, 0.5, NAN, INFINITY};
    r = computeSteDirection(&kQuiet, rays.first, rays.second, noGammas);
    EXPECT_EQ(r.gate, align::kSteGateInput);
    EXPECT_EQ(r.validNormals, 60);

    // Pure rotation: parallel bearings keep no normal, even after the rescue.
    r = computeSteDirection(&kQuiet, rays.first, rays.first, SteOptions());
    EXPECT_EQ(r.gate, align::kSteGateTooFewNormals);
    EXPECT_EQ(r.validNormals, 0);
    EXPECT_EQ(r.parallaxFloor, 0.03);

    // A vote margin that no vote can reach.
    SteOptions strict;
    strict.ste_min_vote_margin = 1.5;
    r = computeSteDirection(&kQuiet, rays.first, rays.second, strict);
    EXPECT_EQ(r.gate, align::kSteGateVoteMargin);
    EXPECT_GT(r.frontVotes, 0);
    EXPECT_EQ(r.inliers, 60);

    // Too few inliers, and an inlier ratio below its minimum.
    SteOptions many;
    many.ste_min_inliers = 12;
    many.ste_min_inlier_ratio = 1.1;
    r = computeSteDirection(&kQuiet, rays.first, rays.second, many);
    EXPECT_EQ(r.gate, align::kSteGateRatio);
    const auto noisy = korvenda::test::makeRayPairs(c1, c2, 60, 4.0, 0.2, 0.0, 6);
    SteOptions tight;
    tight.ste_inlier_threshold = 1e-7;
    tight.ste_threshold_sigmas = 1e-7;
    r = computeSteDirection(&kQuiet, noisy.first, noisy.second, tight);
    EXPECT_EQ(r.gate, align::kTooFewInliers);
    EXPECT_GE(r.validNormals, 12);
    EXPECT_LT(r.inliers, 12);

    // Random second bearings: the fit still finds a plane, but few normals lie in it.
    const auto random = korvenda::test::makeRayPairs(c1, c2, 200, 4.0, 0.0, 1.0, 7);
    r = computeSteDirection(&kQuiet, random.first, random.second, SteOptions());
    EXPECT_EQ(r.gate, align::kSteGateRatio);
    EXPECT_LT(r.inlierRatio, 0.1);

    // A plane concentration, an uncertainty and a median residual above their limits.
    SteOptions flat;
    flat.ste_min_plane_concentration = 1.5;
    r = computeSteDirection(&kQuiet, noisy.first, noisy.second, flat);
    EXPECT_EQ(r.gate, align::kSteGatePlaneConc);
    EXPECT_GT(r.gamma, 1.0);
    EXPECT_EQ(r.inliers, 0); // not yet counted
    SteOptions sure;
    sure.ste_max_dir_sigma_deg = 1e-9;
    r = computeSteDirection(&kQuiet, noisy.first, noisy.second, sure);
    EXPECT_EQ(r.gate, align::kSteGateDirSigma);
    EXPECT_GT(r.dirSigmaDeg, 1e-9);
    SteOptions exacting;
    exacting.ste_max_median_residual = 0.0;
    r = computeSteDirection(&kQuiet, noisy.first, noisy.second, exacting);
    EXPECT_EQ(r.gate, align::kSteGateMedianErr);
    EXPECT_GT(r.medianResidual, 0.0);
}

TEST(SteDirectionTest, NearlyParallelInliersAreAcceptedWithoutVotes)
{
    // Sines near 0.025: every inlier has f.g > 0.9995, so no depth vote is taken.
    const Eigen::Vector3d c1(0, 0, 0), c2(1, 1, 0);
    const auto rays = raysAtDistance(c1, c2, 30, 40.0 * std::sqrt(2.0), 6);
    SteOptions options;
    options.ste_sin_parallax_min = 0.01;
    options.ste_floor_factor = 0.0;
    const SteResult r = computeSteDirection(&kQuiet, rays.first, rays.second, options);
    ASSERT_TRUE(r.success) << align::SteGateName(r.gate);
    EXPECT_TRUE(r.zeroVoteAccept);
    EXPECT_EQ(r.guardSkipped, r.inliers);
    EXPECT_EQ(r.frontVotes + r.behindVotes + r.mixedDepth + r.triangulationFailed, 0);
    EXPECT_LT(angleDeg(r.direction, c2 - c1), 1e-6); // the normal vote fixed the sign
}

TEST(SteDirectionTest, ParallaxFloorRescue)
{
    const Eigen::Vector3d c1(0, 0, 0), c2(0, 1, 0);
    // Sines near 0.05: below the default floor of 0.087, above its rescue value of 0.03.
    SteResult r = computeSteDirection(&kQuiet, raysAtDistance(c1, c2, 40, 20.0, 1).first,
                                      raysAtDistance(c1, c2, 40, 20.0, 1).second, SteOptions());
    EXPECT_TRUE(r.parallaxFloorRescue);
    EXPECT_EQ(r.parallaxFloor, 0.03);
    EXPECT_EQ(r.validNormals, 40);
    ASSERT_TRUE(r.success) << align::SteGateName(r.gate);
    EXPECT_LT(angleDeg(r.direction, c2 - c1), 1e-6);

    // Sines near 0.02: too few normals after the rescue too.
    const auto far = raysAtDistance(c1, c2, 40, 50.0, 2);
    r = computeSteDirection(&kQuiet, far.first, far.second, SteOptions());
    EXPECT_EQ(r.gate, align::kSteGateTooFewNormals);
    EXPECT_FALSE(r.parallaxFloorRescue);
    EXPECT_EQ(r.parallaxFloor, 0.03);
}

TEST(SteDirectionTest, SubspaceDimensionWarning)
{
    const auto rays = korvenda::test::makeRayPairs({0, 0, 0}, {0, 0, 1}, 50, 4.0, 0.0, 0.0, 8);
    SteOptions three;
    three.ste_subspace_dim = 3;
    const bool verbose = true;
    std::ostringstream captured;
    std::streambuf *old = std::cout.rdbuf(captured.rdbuf());
    const SteResult r3 = computeSteDirection(&verbose, rays.first, rays.second, three);
    std::cout.rdbuf(old);
    EXPECT_EQ(captured.str(), "[STE] ste_subspace_dim=3 is not the paper's d=2; clamped to 2.\n");
    const SteResult r2 = computeSteDirection(&verbose, rays.first, rays.second, SteOptions());
    EXPECT_EQ(r3.direction, r2.direction);
    EXPECT_EQ(r3.inliers, r2.inliers);
}

TEST(SteDirectionTest, NoisyBearingsWithOutliers)
{
    const Eigen::Vector3d c1(0, 0, 0), c2(3, 1, -0.5);
    std::uint32_t seed = 100;
    for (double noise : {0.1, 0.25, 0.5})
        for (double outliers : {0.0, 0.2, 0.4})
        {
            const auto rays = korvenda::test::makeRayPairs(c1, c2, 300, 3.0, noise, outliers, ++seed);
            SteOptions options;
            options.ste_bearing_sigma_deg = noise;
            const SteResult r = computeSteDirection(&kQuiet, rays.first, rays.second, options);
            ASSERT_TRUE(r.success) << noise << " deg, " << outliers << " outliers: " << align::SteGateName(r.gate);
            EXPECT_LE(angleDeg(r.direction, c2 - c1), std::max(3.0 * r.dirSigmaDeg, 0.5))
                << noise << " deg, " << outliers << " outliers";
        }
}

TEST(SteKernelsTest, EpipolarNormals)
{
    const double theta = 0.2;
    Eigen::Matrix3Xd first(3, 3), second(3, 3);
    first << 1, 2, 1, 0, 0, 0, 0, 0, 0;
    second << std::cos(theta), 5, 0, std::sin(theta), 0, 0, 0, 0, 1;
    const double atFloor = Eigen::Vector3d(1, 0, 0).cross(Eigen::Vector3d(std::cos(theta), std::sin(theta), 0)).norm();
    Eigen::Matrix3Xd normals;
    std::vector<int> kept{7, 7};
    align::BuildEpipolarNormals(first, second, normals, kept, atFloor);
    EXPECT_EQ(normals.cols(), 3);
    EXPECT_EQ(kept, (std::vector<int>{0, 2})); // the parallel pair is dropped, the one at the floor kept
    EXPECT_TRUE(normals.col(0).isApprox(Eigen::Vector3d(0, 0, 1)));
    EXPECT_TRUE(normals.col(1).isApprox(Eigen::Vector3d(0, -1, 0)));
}

TEST(SteKernelsTest, TylerShape)
{
    const align::SteShapeResult empty = align::EstimateSteShape(Eigen::Matrix3Xd(3, 0), 4.0);
    EXPECT_EQ(empty.shape, Eigen::Matrix3d::Identity());
    EXPECT_EQ(empty.iterations, 0);
    EXPECT_TRUE(std::isinf(empty.final_change));

    // Normals in the plane orthogonal to n: the smallest eigenvector of the shape is n.
    std::mt19937 rng(4);
    std::normal_distribution<double> normal;
    const Eigen::Vector3d n = Eigen::Vector3d(1, -2, 0.5).normalized();
    Eigen::Matrix3Xd planar(3, 40), noisy(3, 40), slightly(3, 40);
    for (int i = 0; i < 40; ++i)
    {
        const Eigen::Vector3d v(normal(rng), normal(rng), normal(rng));
        planar.col(i) = (v - v.dot(n) * n).normalized();
        const Eigen::Vector3d e(normal(rng), normal(rng), normal(rng));
        noisy.col(i) = (planar.col(i) + 0.05 * e).normalized();
        slightly.col(i) = (planar.col(i) + 0.01 * e).normalized();
    }
    const align::SteShapeResult fit = align::EstimateSteShape(planar, 4.0);
    EXPECT_NEAR(fit.shape.trace(), 1.0, 1e-12);
    EXPECT_TRUE(std::isfinite(fit.final_change));
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eigen(fit.shape);
    EXPECT_NEAR(std::abs(eigen.eigenvectors().col(0).dot(n)), 1.0, 1e-9);

    // A shrinkage of 1 or below acts as 1.000000001.
    const align::SteShapeResult low = align::EstimateSteShape(noisy, 0.5);
    const align::SteShapeResult one = align::EstimateSteShape(noisy, 1.000000001);
    EXPECT_EQ(low.shape, one.shape);
    EXPECT_EQ(low.iterations, one.iterations);

    // Strong shrinkage of slightly spread normals drives the smallest eigenvalue down for ever:
    // the 50-step cap ends it without convergence.
    const align::SteShapeResult capped = align::EstimateSteShape(slightly, 16.0);
    EXPECT_EQ(capped.iterations, 50);
    EXPECT_TRUE(std::isinf(capped.final_change));
}
