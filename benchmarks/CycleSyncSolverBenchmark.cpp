// The translation solver end to end on views-only nadir grids (about 300 matches per pair): the
// world-direction stage alone (the STE work) and the whole solve, with their errors against the
// truth, and the stage times of the solver's log (standard error). Arguments: views, threads.
#include "align/cyclesync/GlobalSfM_CycleSync_Solver.h"
#include "tests/align/CycleSyncSolverScene.h"

#include <benchmark/benchmark.h>

#include <tbb/global_control.h>

#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

using align::GlobalSfM_CycleSync_Options;
using align::GlobalSfM_CycleSync_Solver;
using korvenda::test::SolverScene;

const SolverScene &sceneOf(int views)
{
    static std::map<int, std::unique_ptr<SolverScene>> scenes;
    auto &slot = scenes[views];
    if (!slot)
    {
        korvenda::test::SolverSceneOptions options;
        options.views = views;
        options.strips = views >= 1000 ? 25 : 10;
        options.pointsPerView = 60; // about 300 matches per pair
        slot = std::make_unique<SolverScene>(korvenda::test::makeSolverScene(options));
    }
    return *slot;
}

void BM_CycleSyncSolverDirections(benchmark::State &state)
{
    const SolverScene &s = sceneOf(static_cast<int>(state.range(0)));
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(state.range(1)));
    GlobalSfM_CycleSync_Solver solver(false, "");
    const auto viewPairs = align::BuildPoseEdgeViewPairs(s.scene, s.matches);
    align::CycleSyncDirectionMap directions;
    for (auto _ : state)
    {
        std::map<mvg::Pair, double> residuals;
        std::vector<mvg::Pair> noPool;
        std::map<mvg::Pair, std::vector<Eigen::Vector3d>> normals;
        align::TriDECandidateMap candidates;
        std::map<mvg::Pair, double> sigma;
        directions = solver.BuildWorldDirectionsTriDE(s.scene, &s.features, &s.matches, s.rotations, viewPairs, {},
                                                      &s.rotationResiduals, residuals, noPool, normals, candidates,
                                                      sigma);
    }
    std::size_t matches = 0;
    for (const auto &entry : s.matches.pairWise_matches_)
        matches += entry.second.size();
    state.counters["edges"] = static_cast<double>(directions.size());
    state.counters["matches_per_pair"] = static_cast<double>(matches) / static_cast<double>(s.matches.pairWise_matches_.size());
    state.counters["median_dir_err_deg"] = korvenda::test::medianDirectionErrorDeg(directions, s.trueCentres);
}
BENCHMARK(BM_CycleSyncSolverDirections)
    ->Args({200, 1})
    ->Args({200, 2})
    ->Args({200, 8})
    ->Args({1000, 8})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

void BM_CycleSyncSolverSolve(benchmark::State &state)
{
    const SolverScene &s = sceneOf(static_cast<int>(state.range(0)));
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(state.range(1)));
    mvg::sfm::SfM_Data scene;
    std::ostringstream log;
    for (auto _ : state)
    {
        scene = s.scene;
        mvg::matching::PairWiseMatches triangulation;
        GlobalSfM_CycleSync_Solver solver(true, "");
        std::streambuf *const saved = std::cout.rdbuf(log.rdbuf());
        const bool ok = solver.solve(scene, &s.features, &s.matches, s.rotations, triangulation,
                                     GlobalSfM_CycleSync_Options(), &s.rotationResiduals);
        std::cout.rdbuf(saved);
        if (!ok)
            state.SkipWithError("solve failed");
    }
    // The stage times from the solver's log.
    std::istringstream lines(log.str());
    for (std::string line; std::getline(lines, line);)
        if (line.find("time") != std::string::npos || line.find("ACCEPTED") != std::string::npos)
            std::cerr << "  " << line << "\n";
    std::map<mvg::IndexT, Eigen::Vector3d> centres;
    for (const auto &entry : scene.poses)
        centres[entry.first] = entry.second.center();
    const korvenda::test::PlacementError error = korvenda::test::placementErrors(centres, s.trueCentres);
    state.counters["poses"] = static_cast<double>(centres.size());
    state.counters["median_pos_err_spacings"] = error.median / s.spacing;
    state.counters["max_pos_err_spacings"] = error.largest / s.spacing;
}
BENCHMARK(BM_CycleSyncSolverSolve)
    ->Args({200, 2})
    ->Args({200, 8})
    ->Args({1000, 8})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace

