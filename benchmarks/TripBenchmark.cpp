// TriP engine run beside the pure Cycle-Sync engine on the same synthetic direction maps (about
// 17 edges per camera, 1 degree of noise, 10 % random directions): time per TriP stage and the
// median position error of both, in camera spacings.
#include "align/cyclesync/GlobalSfM_CycleSync_Engine.h"
#include "align/trip/GlobalSfM_TriP_Engine.h"
#include "tests/align/SyntheticDirectionMaps.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

const korvenda::test::DirectionMap &mapFor(int cameras)
{
    static std::map<int, std::unique_ptr<korvenda::test::DirectionMap>> cache;
    auto &slot = cache[cameras];
    if (!slot)
        slot = std::make_unique<korvenda::test::DirectionMap>(
            korvenda::test::makeDirectionMap({cameras, 13, 1.0, 0.1, false, 4242}));
    return *slot;
}

// The number after 'key' in the engine's log, 0 when absent.
double logged(const std::string &log, const std::string &key)
{
    const auto at = log.find(key);
    return at == std::string::npos ? 0.0 : std::stod(log.substr(at + key.size()));
}

void BM_TripRun(benchmark::State &state)
{
    const auto &map = mapFor(static_cast<int>(state.range(0)));
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        std::ostringstream sink;
        auto *old = std::cout.rdbuf(sink.rdbuf());
        align::GlobalSfM_TriP_Engine engine(map.directions, {}, align::GlobalSfM_TriP_Options{}, true);
        const bool ok = engine.run();
        std::cout.rdbuf(old);
        if (!ok) {
            state.SkipWithError("TriP run failed");
            break;
        }
        const std::string log = sink.str();
        state.counters["edges"] = engine.m;
        state.counters["triangles"] = static_cast<double>(engine.triangles.size());
        state.counters["prefilter_s"] = logged(log, "prefilter=");
        state.counters["tri_graph_s"] = logged(log, "tri_graph=");
        state.counters["sync_s"] = logged(log, " sync=");
        state.counters["distances_s"] = logged(log, "distances=");
        state.counters["total_s"] = logged(log, "[TriP] Total time: ");
        state.counters["located"] = static_cast<double>(engine.camera_positions.size());
        state.counters["median_error_of_spacing"] =
            korvenda::test::placementError(map.centres, engine.camera_positions, map.spacing).median;
    }
}
BENCHMARK(BM_TripRun)
    ->Args({1000, 2})
    ->Args({1000, 8})
    ->Args({5000, 8})
    ->Args({20000, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_PureCycleSyncRun(benchmark::State &state)
{
    const auto &map = mapFor(static_cast<int>(state.range(0)));
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        align::GlobalSfM_CycleSync_Engine engine(map.directions, align::GlobalSfM_CycleSync_Options(), false, nullptr);
        if (!engine.Run()) {
            state.SkipWithError("pure engine failed");
            break;
        }
        state.counters["median_error_of_spacing"] =
            korvenda::test::placementError(map.centres, engine.locations, map.spacing).median;
    }
}
// 20,000 cameras did not finish within 25 minutes here, so the pure engine stops at 5,000.
BENCHMARK(BM_PureCycleSyncRun)->Args({1000, 8})->Args({5000, 8})->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
