#include "tests/align/AcdTestGraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mvg::sfm::acd;
using namespace korvenda::test;

namespace {

const double kDeg = M_PI / 180.0;

// Three poses with exactly consistent relative rotations.
RelativeRotations exactTriangle(const Rotations &truth)
{
    return {RelativeRotation(0, 1, truth[1] * truth[0].transpose()), RelativeRotation(1, 2, truth[2] * truth[1].transpose()),
            RelativeRotation(0, 2, truth[2] * truth[0].transpose())};
}

Rotations threeRotations()
{
    std::mt19937 rng(5);
    return {randomRotation(rng), randomRotation(rng), randomRotation(rng)};
}

} // namespace

TEST(AcdObjectives, ExactRotationsScoreZero)
{
    const Rotations truth = threeRotations();
    AcdFixture f(exactTriangle(truth));
    std::vector<Vector3d> residuals;
    ComputeEdgeResiduals(*f.ctx, truth, residuals);
    for (const Vector3d &w : residuals)
        EXPECT_LT(w.norm(), 1e-14);
    const double c = 0.01;
    std::vector<Matrix3d> W;
    std::vector<uint8_t> accepted;
    for (bool aniso : {false, true}) {
        EXPECT_EQ(ComputeRobustEdgeWeights(*f.ctx, truth, residuals, aniso, c, ResidualLimit(f.options), 0.001, W,
                                           accepted),
                  0);
        for (int e = 0; e < 3; ++e)
            EXPECT_TRUE(W[e].isApprox((1.0 / c) * (aniso ? f.graph.wAniso[e] : f.graph.wIso[e])
                                          * EdgeInformation(*f.ctx, truth, e, aniso),
                                      1e-9));
        EXPECT_LT(EvaluateMaskedObjective(*f.ctx, truth, aniso, c, accepted), 1e-24);
    }
    EXPECT_LT(EvaluateRobustObjective(*f.ctx, truth, 0.1), 1e-24);
}

TEST(AcdObjectives, WeightFactorThresholdAndResidualLimit)
{
    // Edge 0 disagrees by an angle θ about x; c = 0.01, w_min = 0.001: rejected once q = θ² > ~3.15.
    const Rotations truth = threeRotations();
    struct Case
    {
        double theta;
        double rhoMax;
        bool accepted;
    };
    const double unlimited = std::numeric_limits<double>::max();
    for (const Case &c : {Case{std::sqrt(3.1), unlimited, true}, Case{std::sqrt(3.2), unlimited, false},
                          Case{0.5, 0.49, false}, Case{0.5, 0.51, true}}) {
        SCOPED_TRACE(c.theta);
        RelativeRotations r = exactTriangle(truth);
        r[0].Rij = r[0].Rij * rotationFromVector(Vector3d(c.theta, 0, 0));
        AcdFixture f(r);
        std::vector<Vector3d> residuals;
        std::vector<Matrix3d> W;
        std::vector<uint8_t> accepted;
        ComputeEdgeResiduals(*f.ctx, truth, residuals);
        EXPECT_NEAR(residuals[0].norm(), c.theta, 1e-12);
        const int rejected = ComputeRobustEdgeWeights(*f.ctx, truth, residuals, false, 0.01, c.rhoMax, 0.001, W, accepted);
        EXPECT_EQ(rejected, c.accepted ? 0 : 1);
        EXPECT_EQ(accepted[0], c.accepted ? 1 : 0);
        if (!c.accepted) {
            EXPECT_EQ(W[0], Matrix3d::Zero());
        }
    }
}

TEST(AcdObjectives, MaskDecidesAndNonFiniteInformation)
{
    const Rotations truth = threeRotations();
    RelativeRotations r = exactTriangle(truth);
    r[0].Rij = r[0].Rij * rotationFromVector(Vector3d(0, 2.0, 0));
    AcdFixture f(r);
    // The masked objective keeps an accepted edge whatever its residual; the full one skips it above ρ_max.
    const std::vector<uint8_t> all{1, 1, 1};
    const double c = 0.01;
    const double q = 4.0;
    EXPECT_NEAR(EvaluateMaskedObjective(*f.ctx, truth, false, c, all), q / (q + c), 1e-9);
    EXPECT_LT(EvaluateMaskedObjective(*f.ctx, truth, false, c, {0, 1, 1}), 1e-24);
    EXPECT_LT(EvaluateRobustObjective(*f.ctx, truth, 0.1), 1e-24); // 2 rad > 90°: skipped

    // A NaN information rejects the edge anisotropically only.
    f.graph.K[1](0, 1) = std::numeric_limits<double>::quiet_NaN();
    std::vector<Vector3d> residuals;
    std::vector<Matrix3d> W;
    std::vector<uint8_t> accepted;
    ComputeEdgeResiduals(*f.ctx, truth, residuals);
    const double unlimited = std::numeric_limits<double>::max();
    ComputeRobustEdgeWeights(*f.ctx, truth, residuals, true, c, unlimited, 0.0, W, accepted);
    EXPECT_EQ(accepted[1], 0);
    ComputeRobustEdgeWeights(*f.ctx, truth, residuals, false, c, unlimited, 0.0, W, accepted);
    EXPECT_EQ(accepted[1], 1);
    EXPECT_EQ(EvaluateMaskedObjective(*f.ctx, truth, true, c, all), std::numeric_limits<double>::infinity());
}

TEST(AcdObjectives, RejectionAtTheFinalIterate)
{
    // τ = 5°, isotropic winner: 100° gives f ≈ 8.2e-4 < 0.001 (rejected), 80° gives f ≈ 2e-3.
    const Rotations truth = threeRotations();
    struct Case
    {
        double residualDeg;
        double maxResidualDeg;
        bool rejected;
    };
    for (const Case &c : {Case{100, 0, true}, Case{80, 0, false}, Case{80, 70, true}, Case{60, 90, false}}) {
        SCOPED_TRACE(c.residualDeg);
        RelativeRotations r = exactTriangle(truth);
        r[2].Rij = r[2].Rij * rotationFromVector(Vector3d(0, 0, c.residualDeg * kDeg));
        mvg::sfm::ACDOptions o;
        o.airls_max_residual_deg = c.maxResidualDeg;
        AcdFixture f(r, o);
        const mvg::Pair_Set rejected = CollectRejectedEdges(*f.ctx, r, truth, false);
        EXPECT_EQ(rejected, (c.rejected ? mvg::Pair_Set{{0, 2}} : mvg::Pair_Set{}));
    }
    const double q = std::pow(100 * kDeg, 2);
    const double cc = std::pow(5 * kDeg, 2);
    EXPECT_NEAR(cc / ((q + cc) * (q + cc)), 8.2e-4, 0.05e-4);
}
