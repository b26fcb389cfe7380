#include "align/BundleAdjustmentCeresOptions.h"
#include "align/BundleAdjustmentCostFunction.h"
#include "align/BundleAdjustmentResiduals.h"
#include "align/BundleAdjustmentStatistics.h"
#include "align/PoseBlock.h"
#include "camera/mvg/cameras/PinholeIntrinsic.h"
#include "camera/mvg/cameras/SphericalIntrinsic.h"

#include <ceres/autodiff_cost_function.h>
#include <ceres/cost_function.h>
#include <ceres/types.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace mvg;
using namespace mvg::sfm;

namespace {

// Residuals (1, 1, 1), or a failure.
struct Ones
{
    bool succeed;
    template <typename T>
    bool operator()(const T *pose, T *residual) const
    {
        for (int i = 0; i < 3; ++i)
            residual[i] = T(1) + T(0) * pose[i];
        return succeed;
    }
};

constexpr double kPi = 3.141592653589793;

// Residuals and Jacobians (row-major, 2 x block size) of a cost function.
struct Evaluation
{
    std::vector<double> residual;
    std::vector<std::vector<double>> jacobian;
};

Evaluation evaluate(const ceres::CostFunction &cost, std::vector<std::vector<double>> blocks, bool withJacobians)
{
    Evaluation e;
    e.residual.resize(cost.num_residuals());
    std::vector<const double *> parameters;
    std::vector<double *> jacobians;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        parameters.push_back(blocks[b].data());
        e.jacobian.emplace_back(cost.num_residuals() * blocks[b].size());
    }
    for (auto &j : e.jacobian)
        jacobians.push_back(j.data());
    EXPECT_TRUE(cost.Evaluate(parameters.data(), e.residual.data(), withJacobians ? jacobians.data() : nullptr));
    return e;
}

std::unique_ptr<cameras::IntrinsicBase> intrinsicOfType(int type, bool rolling)
{
    std::unique_ptr<cameras::IntrinsicBase> intrinsic;
    switch (type) {
    case 1:
        intrinsic = std::make_unique<cameras::Pinhole_Intrinsic>(4000, 3000, 3200, 1990, 1510);
        break;
    case 2:
        intrinsic = std::make_unique<cameras::Pinhole_Intrinsic_Radial_K1>(4000, 3000, 3200, 1990, 1510, -0.08);
        break;
    case 3:
        intrinsic = std::make_unique<cameras::Pinhole_Intrinsic_Radial_K3>(4000, 3000, 3200, 1990, 1510, -0.08, 0.02,
                                                                           -0.004);
        break;
    case 4:
        intrinsic = std::make_unique<cameras::Pinhole_Intrinsic_Brown_T2>(4000, 3000, 3200, 1990, 1510, -0.08, 0.02,
                                                                          -0.004, 0.001, -0.0015);
        break;
    case 5:
        intrinsic = std::make_unique<cameras::Pinhole_Intrinsic_Fisheye>(4000, 3000, 1500, 1990, 1510, 0.02, -0.01,
                                                                         0.003, -0.001);
        break;
    default:
        intrinsic = std::make_unique<cameras::Intrinsic_Spherical>(4000, 2000);
    }
    if (rolling)
        intrinsic->setShutter(std::make_shared<cameras::RollingShutter>(intrinsic->w(), intrinsic->h()));
    else
        intrinsic->setShutter(std::make_shared<cameras::GlobalShutter>(intrinsic->w(), intrinsic->h()));
    return intrinsic;
}

// A pose with a rolling-shutter motion looking at points near (0, 0, 10).
std::vector<double> movingPoseBlock()
{
    return {0.05, -0.1, 0.2, 0.3, -0.2, -0.5, 0.01, -0.02, 0.015, 0.05, 0.02, -0.03};
}

} // namespace

TEST(BundleAdjustmentOptionsTest, DefaultsAndSizeRule)
{
    const BundleAdjustmentCeresOptions options(true, false);
    EXPECT_TRUE(options.verbose);
    EXPECT_EQ(options.threadCount, 1u);
    EXPECT_TRUE(options.printSolverSummary);
    EXPECT_EQ(options.preconditionerType, BaPreconditionerType::JACOBI);
    EXPECT_EQ(options.parameterTolerance, 1e-8);
    EXPECT_TRUE(options.useLossFunction);
    EXPECT_EQ(options.tiePointSigma, 1.0);
    EXPECT_EQ(options.priorLossScale, 1.0);
    EXPECT_EQ(options.maxIterations, std::optional<std::int32_t>(500));
    EXPECT_EQ(options.useInnerIterations, std::optional<bool>(true));
    EXPECT_EQ(options.useNonmonotonicSteps, std::optional<bool>(true));
    EXPECT_FALSE(options.functionTolerance || options.gradientTolerance || options.maxLinearSolverIterations ||
                 options.maxConsecutiveNonmonotonicSteps || options.maxConsecutiveInvalidSteps);
    if (ceres::IsSparseLinearAlgebraLibraryTypeAvailable(ceres::SUITE_SPARSE)) {
        EXPECT_EQ(options.sparseLinearAlgebraLibrary, BaSparseLinearAlgebraLibrary::SUITE_SPARSE);
        EXPECT_EQ(options.linearSolverType, BaLinearSolverType::SPARSE_SCHUR);
    }
    EXPECT_FALSE(BundleAdjustmentCeresOptions(false, true).printSolverSummary);

    EXPECT_EQ(huberParameter(2.0), 0.0625);
    EXPECT_EQ(huberParameter(1.0), 0.25);
    EXPECT_TRUE(std::isinf(huberParameter(0.0)));

    BundleAdjustmentCeresOptions many(false, true);
    many.threadCount = 8;
    struct Case
    {
        std::size_t poses, residuals;
        BaLinearSolverType solver;
        BaPreconditionerType preconditioner;
        std::uint32_t threads;
    };
    const Case cases[] = {
        {4000, 49999, BaLinearSolverType::SPARSE_SCHUR, BaPreconditionerType::JACOBI, 1},
        {4000, 50000, BaLinearSolverType::SPARSE_SCHUR, BaPreconditionerType::JACOBI, 8},
        {4001, 49999, BaLinearSolverType::ITERATIVE_SCHUR, BaPreconditionerType::SCHUR_JACOBI, 1},
        {4001, 50000, BaLinearSolverType::ITERATIVE_SCHUR, BaPreconditionerType::SCHUR_JACOBI, 8},
    };
    for (const Case &c : cases) {
        const SolverChoice choice = solverChoice(many, c.poses, c.residuals);
        EXPECT_EQ(choice.linearSolverType, c.solver) << c.poses;
        EXPECT_EQ(choice.preconditionerType, c.preconditioner) << c.poses;
        EXPECT_EQ(choice.threadCount, c.threads) << c.residuals;
    }
    BundleAdjustmentCeresOptions dense(false, false);
    dense.linearSolverType = BaLinearSolverType::DENSE_SCHUR;
    EXPECT_EQ(solverChoice(dense, 2, 100).linearSolverType, BaLinearSolverType::DENSE_SCHUR);
    EXPECT_EQ(solverChoice(dense, 4001, 100).linearSolverType, BaLinearSolverType::ITERATIVE_SCHUR);
}

TEST(PoseBlockTest, ConversionsBothWays)
{
    const geometry::Pose3 still(Eigen::Matrix3d::Identity(), Eigen::Vector3d(4, 5, 6));
    const PoseBlock block = poseBlockOf(still);
    EXPECT_EQ(block, (PoseBlock{0, 0, 0, 4, 5, 6, 0, 0, 0, 0, 0, 0}));
    geometry::Pose3 written(Eigen::Matrix3d::Zero(), Eigen::Vector3d::Zero(),
                            geometry::Motion(Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitY()), {1, 1, 1}));
    writePoseBlock(block.data(), written);
    EXPECT_EQ(written.rotation(), Eigen::Matrix3d::Identity());
    EXPECT_EQ(written.center(), Eigen::Vector3d(4, 5, 6));
    EXPECT_EQ(written.motion().rotation.axis(), Eigen::Vector3d::UnitX());
    EXPECT_EQ(written.motion().rotation.angle(), 0.0);
    EXPECT_EQ(written.motion().center, Eigen::Vector3d::Zero());

    const geometry::Pose3 moving(Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 2) / 3).toRotationMatrix(),
                                 Eigen::Vector3d(1, 2, 3),
                                 geometry::Motion(Eigen::AngleAxisd(0.2, Eigen::Vector3d::UnitZ()), {0.1, 0.2, 0.3}));
    PoseBlock m = poseBlockOf(moving);
    EXPECT_NEAR(m[6], 0, 1e-15);
    EXPECT_NEAR(m[7], 0, 1e-15);
    EXPECT_NEAR(m[8], 0.2, 1e-15);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(m[i], 0.7 * Eigen::Vector3d(1, 2, 2)[i] / 3, 1e-15);
    EXPECT_EQ(m[9], 0.1);
    m[8] = -0.2;
    writePoseBlock(m.data(), written);
    EXPECT_LT((written.motion().rotation.axis() - Eigen::Vector3d(0, 0, -1)).norm(), 1e-15);
    EXPECT_NEAR(written.motion().rotation.angle(), 0.2, 1e-15);
    EXPECT_LT((written.rotation() - moving.rotation()).norm(), 1e-15);
}

TEST(PriorResidualsTest, WeightsCentrePriorAndMotionPrior)
{
    // Weights (2, 3, 4) turn functor residuals (1, 1, 1) into (2, 3, 4); a weight of 0 zeroes its row.
    const std::vector<double> pose(12, 0.5);
    double residual[3];
    const double *blocks[] = {pose.data()};
    WeightedCostFunction<Ones, 3> weighted(new Ones{true}, {2, 3, 4});
    ASSERT_TRUE(weighted(blocks[0], residual));
    EXPECT_EQ(std::vector<double>(residual, residual + 3), (std::vector<double>{2, 3, 4}));
    WeightedCostFunction<Ones, 3> failing(new Ones{false}, {2, 3, 4});
    EXPECT_FALSE(failing(blocks[0], residual));
    EXPECT_EQ(std::vector<double>(residual, residual + 3), (std::vector<double>{1, 1, 1}));

    // r = (0, 0, pi/2), c = (10, 20, 30), lever arm (1, 0, 0): the sensor is at (10, 19, 30).
    std::vector<double> block(12, 0.0);
    block[2] = kPi / 2;
    block[3] = 10;
    block[4] = 20;
    block[5] = 30;
    using Centre = WeightedCostFunction<PoseCenterConstraintCostFunction, 3>;
    const auto centre = [&](const std::array<double, 3> &prior, const std::array<double, 3> &weights) {
        return std::make_unique<ceres::AutoDiffCostFunction<Centre, 3, 12>>(
            new Centre(new PoseCenterConstraintCostFunction(prior, {1, 0, 0}), weights));
    };
    Evaluation zero = evaluate(*centre({10, 19, 30}, {1, 1, 1}), {block}, true);
    for (double r : zero.residual)
        EXPECT_NEAR(r, 0, 1e-14);
    Evaluation off = evaluate(*centre({10, 20, 30}, {5, 7, 9}), {block}, true);
    EXPECT_NEAR(off.residual[0], 0, 1e-14);
    EXPECT_NEAR(off.residual[1], -7, 1e-14);
    EXPECT_NEAR(off.residual[2], 0, 1e-14);
    for (int row = 0; row < 3; ++row)
        for (int col = 3; col < 12; ++col)
            EXPECT_EQ(off.jacobian[0][row * 12 + col], (col == 3 + row ? 5.0 + 2 * row : 0.0)) << row << " " << col;

    using Motion = WeightedCostFunction<PoseCenterMotionConstraint, 3>;
    const ceres::AutoDiffCostFunction<Motion, 3, 12> motion(
        new Motion(new PoseCenterMotionConstraint({0.1, 0.2, 0.3}), {10, 20, 30}));
    block[9] = 0.1;
    block[10] = 0.25;
    block[11] = 0.3;
    Evaluation m = evaluate(motion, {block}, true);
    EXPECT_NEAR(m.residual[1], -1.0, 1e-12);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 12; ++col)
            EXPECT_EQ(m.jacobian[0][row * 12 + col], col == 9 + row ? -10.0 * (row + 1) : 0.0);
}

// The Parts' known answers of the reprojection residuals.
TEST(ReprojectionResidualsTest, KnownAnswers)
{
    const double observation[2] = {1000.25, 700.5};
    std::vector<double> identity(12, 0.0);

    // Rolling-shutter times for H = 3000.
    const cameras::RollingShutter shutter(4000, 3000);
    EXPECT_EQ(shutter.timeAtPixel({0, 0}), -0.9996666666666667);
    EXPECT_EQ(shutter.timeAtPixel({0, -0.5}), -1.0);
    EXPECT_EQ(shutter.timeAtPixel({0, 2999.5}), 1.0);
    EXPECT_EQ(shutter.timeAtPixel({0, 1499.5}), 0.0);

    // A point on the optical axis projects to the principal point for every
    // pinhole model; scale 2 halves, weight 2 halves again, weight 0.2 multiplies by 5.
    for (int type : {1, 2, 3, 4, 5}) {
        auto intrinsic = intrinsicOfType(type, false);
        const std::vector<double> K = intrinsic->getParams();
        const std::vector<double> onAxis = {0, 0, 7};
        const Eigen::Vector2d expected = (Eigen::Vector2d(K[1], K[2]) - Eigen::Vector2d(1000.25, 700.5)) / 2;
        struct Case
        {
            double weight;
            double factor;
        };
        for (const Case &c : {Case{0.0, 1.0}, Case{2.0, 0.5}, Case{0.2, 5.0}}) {
            std::unique_ptr<ceres::CostFunction> cost(makeCostFunction(intrinsic.get(), observation, 2.0, c.weight));
            const Evaluation e = evaluate(*cost, {K, identity, onAxis}, false);
            EXPECT_NEAR(e.residual[0], c.factor * expected.x(), 1e-9) << "type " << type << " weight " << c.weight;
            EXPECT_NEAR(e.residual[1], c.factor * expected.y(), 1e-9) << "type " << type << " weight " << c.weight;
        }
    }

    // Equidistant fisheye: 45 degrees off the axis lands at f * pi / 4.
    cameras::Pinhole_Intrinsic_Fisheye fisheye(4000, 3000, 1000, 2000, 1500);
    const double origin[2] = {2000, 1500};
    std::unique_ptr<ceres::CostFunction> fish(makeCostFunction(&fisheye, origin, 1.0, 0.0));
    const Evaluation f = evaluate(*fish, {fisheye.getParams(), identity, {3, 0, 3}}, false);
    EXPECT_NEAR(f.residual[0], 1000 * 0.7853981633974483, 1e-9);
    EXPECT_NEAR(f.residual[1], 0, 1e-12);

    // Spherical, 2:1: straight ahead to the centre, straight up to the top edge.
    cameras::Intrinsic_Spherical sphere(4000, 2000);
    const double zero[2] = {0, 0};
    std::unique_ptr<ceres::CostFunction> sph(makeCostFunction(&sphere, zero, 1.0, 0.0));
    Evaluation ahead = evaluate(*sph, {identity, {0, 0, 5}}, false);
    EXPECT_NEAR(ahead.residual[0], 1999.5, 1e-9);
    EXPECT_NEAR(ahead.residual[1], 999.5, 1e-9);
    Evaluation up = evaluate(*sph, {identity, {0, -5, 0}}, false);
    EXPECT_NEAR(up.residual[1], -0.5, 1e-9);
    // Just left of the seam behind the camera, seen just right of it: the
    // horizontal residual goes the short way round the full turn of 4000 px.
    const double acrossSeam[2] = {3999.9, 999.5};
    std::unique_ptr<ceres::CostFunction> seam(makeCostFunction(&sphere, acrossSeam, 1.0, 0.0));
    const double e = 0.001;
    const Evaluation wrapped = evaluate(*seam, {identity, {-std::sin(e), 0, -std::cos(e)}}, false);
    EXPECT_NEAR(wrapped.residual[0], 4000 * e / (2 * kPi) - 0.5 + 0.1, 1e-6);
    EXPECT_NEAR(wrapped.residual[1], 0, 1e-9);

    // Types without a residual functor get no cost function.
    struct Other : cameras::Pinhole_Intrinsic
    {
        cameras::EINTRINSIC getType() const override { return cameras::EINTRINSIC(6); }
    };
    const Other other;
    EXPECT_EQ(makeCostFunction(&other, observation, 1.0, 0.0), nullptr);
}

// The Part's derivatives of the distortion terms, read from the automatic Jacobian.
TEST(ReprojectionResidualsTest, DistortionDerivatives)
{
    const double observation[2] = {10, 20};
    const double scale = 1.5;
    const std::vector<double> point = {0.8, -0.6, 4};
    const double x = 0.2, y = -0.15, r2 = x * x + y * y;
    const std::vector<double> pose(12, 0.0);
    for (int type : {2, 3, 4}) {
        auto intrinsic = intrinsicOfType(type, false);
        const std::vector<double> K = intrinsic->getParams();
        const double f = K[0];
        std::unique_ptr<ceres::CostFunction> cost(makeCostFunction(intrinsic.get(), observation, scale, 0.0));
        const Evaluation e = evaluate(*cost, {K, pose, point}, true);
        const std::vector<double> &J = e.jacobian[0];
        const int n = static_cast<int>(K.size());
        const auto d = [&](int row, int col) { return J[row * n + col]; };
        EXPECT_NEAR(d(0, 1), 1 / scale, 1e-12) << type;
        EXPECT_NEAR(d(0, 2), 0, 1e-12) << type;
        EXPECT_NEAR(d(1, 2), 1 / scale, 1e-12) << type;
        EXPECT_NEAR(d(0, 3), f * x * r2 / scale, 1e-9) << type;
        if (type >= 3) {
            EXPECT_NEAR(d(0, 4), f * x * r2 * r2 / scale, 1e-9);
            EXPECT_NEAR(d(0, 5), f * x * r2 * r2 * r2 / scale, 1e-9);
        }
        if (type == 4) {
            EXPECT_NEAR(d(0, 7), f * (r2 + 2 * x * x) / scale, 1e-9);
            EXPECT_NEAR(d(0, 6), 2 * f * x * y / scale, 1e-9);
            EXPECT_NEAR(d(1, 6), f * (r2 + 2 * y * y) / scale, 1e-9);
            EXPECT_NEAR(d(1, 7), 2 * f * x * y / scale, 1e-9);
        }
    }

    // With the higher terms 0 the models agree exactly.
    const double obs[2] = {300, 200};
    const std::vector<double> moving = movingPoseBlock();
    cameras::Pinhole_Intrinsic pinhole(4000, 3000, 3200, 1990, 1510);
    cameras::Pinhole_Intrinsic_Radial_K1 k1zero(4000, 3000, 3200, 1990, 1510, 0.0);
    cameras::Pinhole_Intrinsic_Radial_K1 k1(4000, 3000, 3200, 1990, 1510, -0.08);
    cameras::Pinhole_Intrinsic_Radial_K3 k3(4000, 3000, 3200, 1990, 1510, -0.08, 0, 0);
    cameras::Pinhole_Intrinsic_Radial_K3 k3full(4000, 3000, 3200, 1990, 1510, -0.08, 0.02, -0.004);
    cameras::Pinhole_Intrinsic_Brown_T2 brown(4000, 3000, 3200, 1990, 1510, -0.08, 0.02, -0.004, 0, 0);
    const auto residualOf = [&](const cameras::IntrinsicBase &intrinsic) {
        std::unique_ptr<ceres::CostFunction> cost(makeCostFunction(&intrinsic, obs, 1.0, 0.0));
        return evaluate(*cost, {intrinsic.getParams(), moving, {1, 2, 12}}, false).residual;
    };
    EXPECT_EQ(residualOf(k1zero), residualOf(pinhole));
    EXPECT_EQ(residualOf(k3), residualOf(k1));
    EXPECT_EQ(residualOf(brown), residualOf(k3full));
}

struct JacobianCase
{
    int type;
    bool rolling;
};

class AutodiffJacobianTest : public testing::TestWithParam<JacobianCase>
{
};

// Every functor's automatic Jacobian (weighted, with a feature scale, on a
// moving pose) against central differences of its own residuals.
TEST_P(AutodiffJacobianTest, MatchesCentralDifferences)
{
    const JacobianCase c = GetParam();
    auto intrinsic = intrinsicOfType(c.type, c.rolling);
    const std::vector<double> point = {0.7, -0.4, 9.5};
    std::vector<double> pose = movingPoseBlock();
    // An observation near the point's image, low in the frame so the rolling time is far from 0.
    const double observation[2] = {2300.5, 2600.25};
    std::unique_ptr<ceres::CostFunction> cost(makeCostFunction(intrinsic.get(), observation, 1.7, 0.6));
    ASSERT_TRUE(cost);
    std::vector<std::vector<double>> blocks;
    if (!intrinsic->getParams().empty())
        blocks.push_back(intrinsic->getParams());
    blocks.push_back(pose);
    blocks.push_back(point);
    const Evaluation automatic = evaluate(*cost, blocks, true);
    for (double r : automatic.residual)
        ASSERT_TRUE(std::isfinite(r));

    double motionColumns = 0.0;
    for (std::size_t b = 0; b < blocks.size(); ++b)
        for (std::size_t i = 0; i < blocks[b].size(); ++i) {
            const double h = 1e-6 * std::max(1.0, std::abs(blocks[b][i]));
            auto plus = blocks, minus = blocks;
            plus[b][i] += h;
            minus[b][i] -= h;
            const auto rp = evaluate(*cost, plus, false).residual, rm = evaluate(*cost, minus, false).residual;
            for (int row = 0; row < 2; ++row) {
                const double numeric = (rp[row] - rm[row]) / (2 * h);
                const double analytic = automatic.jacobian[b][row * blocks[b].size() + i];
                EXPECT_NEAR(analytic, numeric, 1e-5 * std::max(1.0, std::abs(numeric)))
                    << "block " << b << " parameter " << i << " row " << row;
                const bool isPose = blocks[b].size() == 12;
                if (isPose && i >= 6)
                    motionColumns += std::abs(analytic);
            }
        }
    // A global shutter, and the spherical camera always, see no motion.
    if (!c.rolling || c.type == 7)
        EXPECT_EQ(motionColumns, 0.0);
    else
        EXPECT_GT(motionColumns, 0.0);
}

INSTANTIATE_TEST_SUITE_P(AllFunctors, AutodiffJacobianTest,
                         testing::Values(JacobianCase{1, false}, JacobianCase{1, true}, JacobianCase{2, false},
                                         JacobianCase{2, true}, JacobianCase{3, false}, JacobianCase{3, true},
                                         JacobianCase{4, false}, JacobianCase{4, true}, JacobianCase{5, false},
                                         JacobianCase{5, true}, JacobianCase{7, false}, JacobianCase{7, true}),
                         [](const testing::TestParamInfo<JacobianCase> &info) {
                             return "Type" + std::to_string(info.param.type) +
                                    (info.param.rolling ? "Rolling" : "Global");
                         });

// At time t the functor sees the pose's own transform at t: centre c + t v,
// rotation R(r) R(t m).
TEST(ReprojectionResidualsTest, RollingShutterUsesThePoseAtTheRowTime)
{
    auto intrinsic = intrinsicOfType(1, true);
    const std::vector<double> block = movingPoseBlock();
    geometry::Pose3 pose;
    writePoseBlock(block.data(), pose);
    const Eigen::Vector3d X(0.7, -0.4, 9.5);
    for (double y : {-0.5, 0.0, 1499.5, 2999.5}) {
        const double observation[2] = {100, y};
        const double t = intrinsic->shutter()->timeAtPixel({100, y});
        std::unique_ptr<ceres::CostFunction> cost(makeCostFunction(intrinsic.get(), observation, 1.0, 0.0));
        const Evaluation e = evaluate(*cost, {intrinsic->getParams(), block, {X.x(), X.y(), X.z()}}, false);
        const Eigen::Vector3d P = pose.transformAt(X, t);
        const Eigen::Vector2d expected = 3200 * Eigen::Vector2d(P.x() / P.z(), P.y() / P.z()) +
                                         Eigen::Vector2d(1990, 1510) - Eigen::Vector2d(100, y);
        EXPECT_NEAR(e.residual[0], expected.x(), 1e-8) << y;
        EXPECT_NEAR(e.residual[1], expected.y(), 1e-8) << y;
    }
}

TEST(BundleAdjustmentStatisticsTest, PosePriorBlock)
{
    std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>> before, after;
    for (int i = 1; i <= 4; ++i) {
        before.emplace_back(Eigen::Vector3d(0, 0, 10.0 * i), Eigen::Vector3d::Zero());
        after.emplace_back(Eigen::Vector3d(i, 0, 0), Eigen::Vector3d::Zero());
    }
    testing::internal::CaptureStdout();
    posePriorStatistics(before, after);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Pose prior statistics (user units):\n - Starting median fitting error: 30\n - Final fitting error:"
              "\n\t min: 1\n\t mean: 2.5\n\t median: 3\n\t max: 4\n");
    after.pop_back();
    testing::internal::CaptureStdout();
    posePriorStatistics(before, after);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
