#include "align/qp/SparseBoxQp.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using SpMat = qp::SparseBoxQp::SparseMatrix;

SpMat fromDense(const Eigen::MatrixXd &m, bool upper)
{
    SpMat s(m.rows(), m.cols());
    std::vector<Eigen::Triplet<double, int>> t;
    for (int j = 0; j < m.cols(); ++j)
        for (int i = 0; i < (upper ? j + 1 : m.rows()); ++i)
            if (m(i, j) != 0.0 || (upper && i == j))
                t.emplace_back(i, j, m(i, j));
    s.setFromTriplets(t.begin(), t.end());
    s.makeCompressed();
    return s;
}

} // namespace

TEST(SparseBoxQpTest, SmallKnownAnswer)
{
    // min 0.5 (x0^2 + x1^2) - x0 - 3 x1  s.t. x0 + x1 = 1, x1 <= 0.5, x0 >= -10
    Eigen::MatrixXd P = Eigen::MatrixXd::Identity(2, 2);
    Eigen::VectorXd c(2);
    c << -1, -3;
    Eigen::MatrixXd A(1, 2);
    A << 1, 1;
    Eigen::VectorXd b(1), xl(2), xu(2);
    b << 1;
    const double inf = std::numeric_limits<double>::infinity();
    xl << -10, -inf;
    xu << inf, 0.5;
    qp::SparseBoxQp solver;
    solver.settings().verbose = true;
    solver.setup(fromDense(P, true), c, fromDense(A, false), b, xl, xu);
    ASSERT_EQ(solver.solve(), qp::PIQP_SOLVED);
    EXPECT_NEAR(solver.result().x[0], 0.5, 1e-7);
    EXPECT_NEAR(solver.result().x[1], 0.5, 1e-7);
}

TEST(SparseBoxQpTest, RandomInstancesMeetTheirKktConditions)
{
    std::mt19937 rng(17);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double inf = std::numeric_limits<double>::infinity();
    for (int trial = 0; trial < 20; ++trial)
    {
        const int n = 5 + trial * 3, p = 1 + trial % 3, rank = trial % 2 == 0 ? n : n / 2; // half are singular
        Eigen::MatrixXd F(rank, n);
        for (int i = 0; i < rank; ++i)
            for (int j = 0; j < n; ++j)
                F(i, j) = unit(rng) < 0.4 ? normal(rng) : 0.0;
        const Eigen::MatrixXd P = F.transpose() * F;
        Eigen::VectorXd c(n), xl(n), xu(n);
        for (int i = 0; i < n; ++i)
        {
            c[i] = normal(rng);
            // Every variable bounded on at least one side keeps the singular instances bounded below.
            const double r = unit(rng);
            xl[i] = r < 0.7 ? -1.0 - unit(rng) : -inf;
            xu[i] = r > 0.3 ? 1.0 + unit(rng) : inf;
        }
        Eigen::MatrixXd A(p, n);
        for (int i = 0; i < p; ++i)
            for (int j = 0; j < n; ++j)
                A(i, j) = unit(rng) < 0.5 ? normal(rng) : 0.0;
        A.row(0).setConstant(1.0);
        const Eigen::VectorXd b = A * Eigen::VectorXd::Constant(n, 0.1 * normal(rng)); // feasible point inside
        qp::SparseBoxQp solver;
        solver.settings().eps_abs = 1e-9;
        solver.settings().eps_rel = 0.0;
        solver.setup(fromDense(P, true), c, fromDense(A, false), b, xl, xu);
        ASSERT_EQ(solver.solve(), qp::PIQP_SOLVED) << trial;
        const qp::Result &r = solver.result();
        // Stationarity, primal feasibility, bounds and complementary slackness.
        const Eigen::VectorXd stationarity = P * r.x + c - A.transpose() * r.y - r.z_l + r.z_u;
        EXPECT_LT(stationarity.cwiseAbs().maxCoeff(), 1e-8) << trial;
        EXPECT_LT((A * r.x - b).cwiseAbs().maxCoeff(), 1e-8) << trial;
        for (int i = 0; i < n; ++i)
        {
            EXPECT_GE(r.x[i], xl[i] - 1e-8);
            EXPECT_LE(r.x[i], xu[i] + 1e-8);
            EXPECT_GE(r.z_l[i], 0.0);
            EXPECT_GE(r.z_u[i], 0.0);
            if (std::isfinite(xl[i]))
            {
                EXPECT_LT(r.z_l[i] * (r.x[i] - xl[i]), 1e-8);
            }
            if (std::isfinite(xu[i]))
            {
                EXPECT_LT(r.z_u[i] * (xu[i] - r.x[i]), 1e-8);
            }
        }
    }
}

TEST(SparseBoxQpTest, StatusCodesAndPatternChecks)
{
    const double inf = std::numeric_limits<double>::infinity();
    Eigen::MatrixXd P = Eigen::MatrixXd::Identity(2, 2);
    Eigen::MatrixXd A(1, 2);
    A << 1, 1;
    Eigen::VectorXd c = Eigen::VectorXd::Zero(2), b = Eigen::VectorXd::Ones(1);
    Eigen::VectorXd xl(2), xu(2);
    xl << -inf, -inf;
    xu << inf, inf;

    qp::SparseBoxQp solver;
    EXPECT_EQ(solver.solve(), qp::PIQP_UNSOLVED);
    EXPECT_THROW(solver.update(fromDense(P, true)), std::logic_error);
    EXPECT_THROW(solver.setup(fromDense(P, false) + fromDense(Eigen::MatrixXd::Ones(2, 2), false), c, fromDense(A, false),
                              b, xl, xu),
                 std::invalid_argument);
    solver.setup(fromDense(P, true), c, fromDense(A, false), b, xl, xu);
    solver.settings().eps_abs = -1.0;
    EXPECT_EQ(solver.solve(), qp::PIQP_INVALID_SETTINGS);
    solver.settings() = qp::Settings();
    solver.settings().max_iter = 1;
    EXPECT_EQ(solver.solve(), qp::PIQP_MAX_ITER_REACHED);
    solver.settings() = qp::Settings();
    ASSERT_EQ(solver.solve(), qp::PIQP_SOLVED);
    EXPECT_NEAR(solver.result().x[0], 0.5, 1e-8);

    // New values on the same pattern; a different pattern is refused.
    Eigen::MatrixXd P2 = P;
    P2(0, 0) = 3.0;
    solver.update(fromDense(P2, true));
    ASSERT_EQ(solver.solve(), qp::PIQP_SOLVED);
    EXPECT_NEAR(solver.result().x[0], 0.25, 1e-8);
    Eigen::MatrixXd P3 = P;
    P3(0, 1) = 0.5;
    EXPECT_THROW(solver.update(fromDense(P3, true)), std::invalid_argument);

    xl << 2.0, -inf;
    xu << 1.0, inf;
    solver.setup(fromDense(P, true), c, fromDense(A, false), b, xl, xu);
    EXPECT_EQ(solver.solve(), qp::PIQP_PRIMAL_INFEASIBLE);
}
