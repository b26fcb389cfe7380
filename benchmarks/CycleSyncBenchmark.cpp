// QP solve and engine run of the pure Cycle-Sync engine on random direction maps, the STE
// estimator on one pair, and the QP beside python3-cvxopt (when installed) on the same program.
#include "align/cyclesync/CycleSyncQpWorkspace.h"
#include "align/cyclesync/GlobalSfM_CycleSync_Engine.h"
#include "align/cyclesync/SteDirection.h"
#include "tests/align/SyntheticDirectionMaps.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

using align::GlobalSfM_CycleSync_Engine;
using align::GlobalSfM_CycleSync_Options;

// About ten edges per pose; 1 degree of noise and 10 % random directions.
korvenda::test::DirectionMap benchMap(int poses)
{
    return korvenda::test::makeDirectionMap({poses, 17, 1.0, 0.1, true, 12345});
}

void BM_CycleSyncQpSolve(benchmark::State &state)
{
    const auto map = benchMap(static_cast<int>(state.range(0)));
    GlobalSfM_CycleSync_Engine engine(map.directions, GlobalSfM_CycleSync_Options(), false, nullptr);
    const Eigen::VectorXd w = Eigen::VectorXd::Ones(engine.num_edges);
    Eigen::VectorXd t, alpha;
    if (!engine.SolvePositionQP(w, t, alpha)) // cold build, then timed refills
        state.SkipWithError("QP failed");
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.SolvePositionQP(w, t, alpha));
    state.counters["edges"] = engine.num_edges;
    state.counters["ipm_iterations"] = engine.qp_workspace->solver.result().info.iter;
}
BENCHMARK(BM_CycleSyncQpSolve)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CycleSyncRun(benchmark::State &state)
{
    const auto map = benchMap(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        GlobalSfM_CycleSync_Engine engine(map.directions, GlobalSfM_CycleSync_Options(), false, nullptr);
        if (!engine.Run())
            state.SkipWithError("Run failed");
        state.counters["edges"] = engine.num_edges;
        state.counters["median_error_of_spacing"] =
            korvenda::test::placementError(map.centres, engine.locations, map.spacing).median;
    }
}
BENCHMARK(BM_CycleSyncRun)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SteDirection(benchmark::State &state)
{
    const auto rays = korvenda::test::makeRayPairs({0, 0, 0}, {1, 0.3, 0.1}, static_cast<int>(state.range(0)), 4.0,
                                                   0.25, 0.2, 9);
    const bool quiet = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(align::computeSteDirection(&quiet, rays.first, rays.second, align::SteOptions()));
}
BENCHMARK(BM_SteDirection)->Arg(500)->Unit(benchmark::kMicrosecond);

// Our solve against cvxopt's solvers.qp on the program of the first solve of a 200-pose map.
void BM_CycleSyncQpVsCvxopt(benchmark::State &state)
{
    const auto map = benchMap(static_cast<int>(state.range(0)));
    GlobalSfM_CycleSync_Engine engine(map.directions, GlobalSfM_CycleSync_Options(), false, nullptr);
    const Eigen::VectorXd w = Eigen::VectorXd::Ones(engine.num_edges);
    Eigen::VectorXd t, alpha;
    engine.SolvePositionQP(w, t, alpha);
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.SolvePositionQP(w, t, alpha));
    const auto &ws = *engine.qp_workspace;
    Eigen::VectorXd x(ws.num_vars);
    x << t, alpha;
    state.counters["edges"] = engine.num_edges;
    state.counters["objective"] = 0.5 * x.dot(ws.P.selfadjointView<Eigen::Upper>() * x);

    const std::string input = "/tmp/korvenda_cyclesync_qp.txt";
    std::ofstream out(input);
    out.precision(17);
    out << ws.num_vars << " " << engine.num_poses << "\n";
    for (int j = 0; j < ws.P.outerSize(); ++j)
        for (Eigen::SparseMatrix<double>::InnerIterator it(ws.P, j); it; ++it)
            out << it.row() << " " << j << " " << it.value() << "\n";
    out.close();
    const std::string script = R"(
import sys, time
from cvxopt import matrix, solvers, spmatrix
rows = open(sys.argv[1]).read().split("\n")
nv, n = map(int, rows[0].split())
I, J, V = [], [], []
for line in rows[1:]:
    if line:
        i, j, v = line.split(); i, j, v = int(i), int(j), float(v)
        I.append(i); J.append(j); V.append(v)
        if i != j:
            I.append(j); J.append(i); V.append(v)
P = spmatrix(V, I, J, (nv, nv))
k = nv - 3 * n
G = spmatrix(-1.0, range(k), range(3 * n, nv), (k, nv))
A = spmatrix(1.0, [d for p in range(n) for d in range(3)], [3 * p + d for p in range(n) for d in range(3)], (3, nv))
solvers.options["show_progress"] = False
start = time.perf_counter()
r = solvers.qp(P, matrix(0.0, (nv, 1)), G, matrix(-1.0, (k, 1)), A, matrix(0.0, (3, 1)))
print(time.perf_counter() - start, r["primal objective"], r["status"])
)";
    std::ofstream("/tmp/korvenda_cyclesync_qp.py") << script;
    FILE *pipe = popen(("/usr/bin/python3 /tmp/korvenda_cyclesync_qp.py " + input + " 2>/dev/null").c_str(), "r");
    double seconds = -1.0, objective = 0.0;
    if (pipe == nullptr || std::fscanf(pipe, "%lf %lf", &seconds, &objective) != 2)
        state.SetLabel("cvxopt not available");
    if (pipe != nullptr)
        pclose(pipe);
    state.counters["cvxopt_ms"] = seconds * 1000.0;
    state.counters["cvxopt_objective"] = objective;
}
BENCHMARK(BM_CycleSyncQpVsCvxopt)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
