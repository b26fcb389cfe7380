// ACD rotation averaging on synthetic geometric graphs (mean degree ~20, σ = 2°,
// 20 % outlier edges): wall time and median pose error, isotropic (no Hessians)
// and anisotropic (per-edge Hessians), for a given thread count.

#include "align/averaging/GlobalSfM_ACD_RotationSolver.h"
#include "tests/align/SyntheticRotationGraph.h"

#include <benchmark/benchmark.h>

#include <tbb/global_control.h>

#include <iostream>
#include <map>
#include <memory>
#include <sstream>

using namespace korvenda::test;

namespace {

const SyntheticRotationScene &sceneFor(int poses, bool anisotropic)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<SyntheticRotationScene>> cache;
    auto &slot = cache[{poses, anisotropic}];
    if (!slot) {
        SyntheticRotationOptions o;
        o.poses = poses;
        o.neighbours = 17;
        o.noiseDeg = 2.0;
        o.outlierFraction = 0.2;
        o.anisotropic = anisotropic;
        o.anisotropicNoiseDeg = 2.0;
        o.seed = 2024;
        slot = std::make_unique<SyntheticRotationScene>(makeSyntheticRotationScene(o));
    }
    return *slot;
}

void BM_AcdRotationAveraging(benchmark::State &state)
{
    const int poses = int(state.range(0));
    const bool anisotropic = state.range(1) != 0;
    const int threads = int(state.range(2));
    const SyntheticRotationScene &scene = sceneFor(poses, anisotropic);
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    double error = 0.0;
    std::size_t kept = 0;
    for (auto _ : state) {
        auto relatives = scene.relatives;
        std::map<mvg::IndexT, Eigen::Matrix3d> rotations;
        mvg::Pair_Set rejected;
        // The component routine always writes; keep the benchmark table readable.
        std::ostringstream sink;
        auto *old = std::cout.rdbuf(sink.rdbuf());
        const bool ok = mvg::sfm::GlobalSfM_ACD_RotationSolver(false).Run(relatives, scene.hessians, rotations,
                                                                          mvg::sfm::ACDOptions(), &rejected);
        std::cout.rdbuf(old);
        if (!ok)
            state.SkipWithError("rotation averaging failed");
        error = median(rotationErrors(scene.truth, rotations)) * 180.0 / M_PI;
        kept = rotations.size();
    }
    state.counters["median_err_deg"] = error;
    state.counters["poses_kept"] = double(kept);
    state.counters["mean_degree"] = 2.0 * double(scene.relatives.size()) / double(poses);
}

} // namespace

BENCHMARK(BM_AcdRotationAveraging)
    ->ArgNames({"poses", "aniso", "threads"})
    ->ArgsProduct({{1000, 10000}, {0, 1}, {2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
