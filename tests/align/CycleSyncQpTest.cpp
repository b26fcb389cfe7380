#include "align/cyclesync/CycleSyncQpWorkspace.h"
#include "align/cyclesync/GlobalSfM_CycleSync_Engine.h"
#include "tests/align/SyntheticDirectionMaps.h"
#include "tests/common/TestHelpers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <random>
#include <sstream>

using align::GlobalSfM_CycleSync_Engine;
using align::GlobalSfM_CycleSync_Options;

namespace {

GlobalSfM_CycleSync_Engine::DirectionMap exactMap(const std::vector<Eigen::Vector3d> &centres,
                                                  const std::vector<std::pair<int, int>> &edges)
{
    GlobalSfM_CycleSync_Engine::DirectionMap dirs;
    for (const auto &[a, b] : edges)
        dirs[{static_cast<mvg::IndexT>(a), static_cast<mvg::IndexT>(b)}] = (centres[b] - centres[a]).normalized();
    return dirs;
}

Eigen::VectorXd randomWeights(int k, std::uint32_t seed, double lowExp, double highExp)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> exponent(lowExp, highExp);
    Eigen::VectorXd w(k);
    for (int i = 0; i < k; ++i)
        w[i] = std::pow(10.0, exponent(rng));
    return w;
}

// Objective 0.5 x'Px of the engine's workspace.
double objective(const align::CycleSyncQpWorkspace &ws, const Eigen::VectorXd &x)
{
    return 0.5 * x.dot(ws.P.selfadjointView<Eigen::Upper>() * x);
}

} // namespace

TEST(CycleSyncQpTest, ConsistentDirectionsGiveTheScaledCentredTruth)
{
    const std::vector<Eigen::Vector3d> C{{0, 0, 0}, {4, 0, 0}, {1, 3, 0}, {2, 1, 2}, {5, 4, 1}};
    const std::vector<std::pair<int, int>> edges{{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}, {3, 4}, {2, 4}, {1, 4}};
    GlobalSfM_CycleSync_Options options;
    options.piqp_eps_abs = 1e-12;
    options.piqp_eps_rel = 1e-12;
    options.piqp_max_iter = 200;
    GlobalSfM_CycleSync_Engine engine(exactMap(C, edges), options, false, nullptr);
    const int K = engine.num_edges;
    Eigen::VectorXd t, alpha;
    ASSERT_TRUE(engine.SolvePositionQP(Eigen::VectorXd::Ones(K), t, alpha));
    // The scale rests on the 1e-8 Tikhonov pull alone: resolving it needs a tight gap.
    engine.qp_workspace->solver.settings().eps_duality_gap_abs = 1e-15;
    engine.qp_workspace->solver.settings().eps_duality_gap_rel = 0.0;
    ASSERT_TRUE(engine.SolvePositionQP(Eigen::VectorXd::Ones(K), t, alpha));
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (const auto &c : C)
        mean += c;
    mean /= static_cast<double>(C.size());
    double shortest = std::numeric_limits<double>::infinity();
    for (const auto &[a, b] : edges)
        shortest = std::min(shortest, (C[b] - C[a]).norm());
    for (int p = 0; p < 5; ++p)
        EXPECT_LT((t.segment<3>(3 * p) - (C[p] - mean) / shortest).norm(), 1e-6) << p;
    int k = 0;
    for (const auto &entry : exactMap(C, edges))
    {
        const auto a = entry.first.first, b = entry.first.second;
        EXPECT_NEAR(alpha[k], (C[b] - C[a]).norm() / shortest, 1e-6) << k;
        ++k;
    }
}

TEST(CycleSyncQpTest, PatternRefillAndWeightRange)
{
    const auto map = korvenda::test::makeDirectionMap({40, 5, 2.0, 0.1, true, 31});
    GlobalSfM_CycleSync_Engine warm(map.directions, GlobalSfM_CycleSync_Options(), false, nullptr);
    const int N = warm.num_poses, K = warm.num_edges;
    Eigen::VectorXd t, alpha;
    ASSERT_TRUE(warm.SolvePositionQP(Eigen::VectorXd::Ones(K), t, alpha));
    EXPECT_EQ(warm.qp_workspace->P.nonZeros(), 3 * N + 10 * K);
    EXPECT_EQ(warm.qp_workspace->A.nonZeros(), 3 * N);

    // Weights over ten orders of magnitude, and 90 % dead edges, through the refill path.
    const Eigen::VectorXd spread = randomWeights(K, 5, -10.0, 0.0);
    Eigen::VectorXd dead = Eigen::VectorXd::Ones(K);
    for (int k = 0; k < K; ++k)
        if (k % 10 != 0)
            dead[k] = 0.0;
    for (const Eigen::VectorXd &w : {spread, dead})
    {
        ASSERT_TRUE(warm.SolvePositionQP(w, t, alpha));
        EXPECT_EQ(warm.qp_workspace->solver.result().info.status, qp::PIQP_SOLVED);
        EXPECT_GE(alpha.minCoeff(), 1.0 - 1e-6);
        GlobalSfM_CycleSync_Engine cold(map.directions, GlobalSfM_CycleSync_Options(), false, nullptr);
        Eigen::VectorXd tc, ac;
        ASSERT_TRUE(cold.SolvePositionQP(w, tc, ac));
        const auto &Pw = warm.qp_workspace->P, &Pc = cold.qp_workspace->P;
        ASSERT_EQ(Pw.nonZeros(), Pc.nonZeros());
        for (Eigen::Index q = 0; q < Pw.nonZeros(); ++q)
            ASSERT_NEAR(Pw.valuePtr()[q], Pc.valuePtr()[q], 1e-15 * (1.0 + std::abs(Pc.valuePtr()[q])));
        EXPECT_TRUE(t.isApprox(tc, 1e-9));
    }
}

TEST(CycleSyncQpTest, RepeatedPosePairsShareTheirEntries)
{
    GlobalSfM_CycleSync_Engine::DirectionMap dirs{
        {{0, 1}, {1, 0, 0}}, {{1, 0}, {-1, 0, 0}}, {{1, 2}, {0, 1, 0}}, {{0, 2}, Eigen::Vector3d(1, 1, 0).normalized()}};
    GlobalSfM_CycleSync_Engine engine(dirs, GlobalSfM_CycleSync_Options(), false, nullptr);
    Eigen::VectorXd t, alpha;
    ASSERT_TRUE(engine.SolvePositionQP(Eigen::VectorXd::Ones(4), t, alpha));
    // 3N + 10K less the 3 (ia, ib) entries that the repeated pair shares.
    EXPECT_EQ(engine.qp_workspace->P.nonZeros(), 9 + 40 - 3);
    EXPECT_NEAR(engine.qp_workspace->P.coeff(0, 0), 2.0 * 2 + 2.0 + 1e-8, 1e-12); // pose 0: three edges
}

TEST(CycleSyncQpTest, AgreesWithCvxopt)
{
    const QString python = korvenda::test::pythonWithModules({"cvxopt"});
    if (python.isEmpty())
        GTEST_SKIP() << "python3-cvxopt is not installed";
    korvenda::test::TempDir dir;
    for (int poses : {8, 30})
    {
        const auto map = korvenda::test::makeDirectionMap({poses, 4, 3.0, 0.1, true, 40u + poses});
        GlobalSfM_CycleSync_Engine engine(map.directions, GlobalSfM_CycleSync_Options(), false, nullptr);
        const int K = engine.num_edges, nv = 3 * engine.num_poses + K;
        const Eigen::VectorXd w = randomWeights(K, 3, -3.0, 0.0);
        Eigen::VectorXd t, alpha;
        ASSERT_TRUE(engine.SolvePositionQP(w, t, alpha));
        Eigen::VectorXd x(nv);
        x << t, alpha;
        const Eigen::MatrixXd P = Eigen::MatrixXd(engine.qp_workspace->P).selfadjointView<Eigen::Upper>();

        std::ostringstream text;
        text.precision(17);
        text << nv << " " << engine.num_poses << "\n";
        for (int i = 0; i < nv; ++i)
            for (int j = 0; j < nv; ++j)
                text << P(i, j) << (j + 1 == nv ? "\n" : " ");
        const QString input = dir.filePath(QString("qp%1.txt").arg(poses));
        korvenda::test::writeFile(input, QByteArray::fromStdString(text.str()));
        const QString script = dir.filePath("solve.py");
        korvenda::test::writeFile(script, R"(
import sys
from cvxopt import matrix, solvers, spmatrix
rows = open(sys.argv[1]).read().split("\n")
nv, n = map(int, rows[0].split())
P = matrix([[float(v) for v in rows[1 + i].split()] for i in range(nv)])
q = matrix(0.0, (nv, 1))
k = nv - 3 * n
G = spmatrix(-1.0, range(k), range(3 * n, nv), (k, nv))
h = matrix(-1.0, (k, 1))
A = spmatrix(1.0, [d for p in range(n) for d in range(3)], [3 * p + d for p in range(n) for d in range(3)], (3, nv))
b = matrix(0.0, (3, 1))
solvers.options.update({"show_progress": False, "abstol": 1e-12, "reltol": 1e-12, "feastol": 1e-12})
r = solvers.qp(P, q, G, h, A, b)
print(r["status"])
print(r["primal objective"])
print(" ".join(repr(v) for v in r["x"]))
)");
        QByteArray out, err;
        ASSERT_EQ(korvenda::test::runTool(python, {script, input}, &out, &err), 0) << err.toStdString();
        const QList<QByteArray> lines = out.split('\n');
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[0].trimmed().toStdString(), "optimal");
        const double peerObjective = lines[1].toDouble();
        const double ours = objective(*engine.qp_workspace, x);
        EXPECT_NEAR(ours, peerObjective, 1e-6 * std::max(1.0, std::abs(peerObjective))) << poses;
        const QList<QByteArray> values = lines[2].split(' ');
        ASSERT_EQ(values.size(), nv);
        double scale = 1.0;
        for (int i = 0; i < nv; ++i)
            scale = std::max(scale, std::abs(values[i].toDouble()));
        for (int i = 0; i < nv; ++i)
            EXPECT_NEAR(x[i], values[i].toDouble(), 1e-3 * scale) << poses << " variable " << i;
    }
}
