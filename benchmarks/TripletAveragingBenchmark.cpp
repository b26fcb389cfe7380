// Global translations from pose triplets (methods 1 to 3 of the translation solver) on the
// views-only nadir grids of the Cycle-Sync benchmark, and the L1 / L2 rotation averaging on the
// synthetic graphs of the ACD benchmark: wall time and error against the truth.
// Arguments: views (or poses), method, threads (translations only).
#include "align/averaging/RobustRotationAveraging.h"
#include "align/global/TranslationAveragingSolver.h"
#include "tests/align/CycleSyncSolverScene.h"
#include "tests/align/SyntheticRotationGraph.h"

#include <benchmark/benchmark.h>

#include <omp.h>

#include <iostream>
#include <map>
#include <memory>
#include <sstream>

namespace {

using korvenda::test::SolverScene;

const SolverScene &sceneOf(int views)
{
    static std::map<int, std::unique_ptr<SolverScene>> scenes;
    auto &slot = scenes[views];
    if (!slot) {
        korvenda::test::SolverSceneOptions options;
        options.views = views;
        options.strips = 10;
        options.pointsPerView = 60;
        slot = std::make_unique<SolverScene>(korvenda::test::makeSolverScene(options));
    }
    return *slot;
}

void BM_TripletTranslationAveraging(benchmark::State &state)
{
    const SolverScene &s = sceneOf(int(state.range(0)));
    const std::int32_t method = std::int32_t(state.range(1));
    omp_set_num_threads(int(state.range(2)));
    mvg::sfm::SfM_Data scene;
    bool placed = false;
    for (auto _ : state) {
        scene = s.scene;
        align::TranslationAveragingSolver solver;
        mvg::matching::PairWiseMatches tripletWise;
        std::ostringstream quiet;
        std::streambuf *old = std::cout.rdbuf(quiet.rdbuf());
        placed = solver.run(method, scene, &s.features, &s.matches, s.rotations, tripletWise);
        std::cout.rdbuf(old);
    }
    std::map<mvg::IndexT, Eigen::Vector3d> centres;
    for (const auto &entry : scene.poses)
        centres[entry.first] = entry.second.center();
    const auto error = korvenda::test::placementErrors(centres, s.trueCentres);
    state.counters["placed"] = placed ? double(centres.size()) : 0.0;
    state.counters["median_err_spacing"] = error.median / s.spacing;
}
BENCHMARK(BM_TripletTranslationAveraging)
    ->Args({40, 1, 2})
    ->Args({40, 1, 8})
    ->Args({40, 2, 8})
    ->Args({40, 3, 8})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

void BM_RobustRotationAveraging(benchmark::State &state)
{
    korvenda::test::SyntheticRotationOptions o;
    o.poses = int(state.range(0));
    o.neighbours = 17;
    o.noiseDeg = 2.0;
    o.outlierFraction = 0.2;
    o.seed = 2024;
    static std::map<int, std::unique_ptr<korvenda::test::SyntheticRotationScene>> scenes;
    auto &slot = scenes[o.poses];
    if (!slot)
        slot = std::make_unique<korvenda::test::SyntheticRotationScene>(makeSyntheticRotationScene(o));
    std::map<mvg::IndexT, Eigen::Matrix3d> rotations;
    for (auto _ : state) {
        std::ostringstream quiet;
        std::streambuf *old = std::cout.rdbuf(quiet.rdbuf());
        mvg::rotation_averaging::averageRotationsRobust(std::int32_t(state.range(1)), slot->relatives, rotations);
        std::cout.rdbuf(old);
    }
    state.counters["median_err_deg"] = korvenda::test::median(korvenda::test::rotationErrors(slot->truth, rotations)) * 180.0 / M_PI;
}
BENCHMARK(BM_RobustRotationAveraging)->Args({500, 1})->Args({500, 2})->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
