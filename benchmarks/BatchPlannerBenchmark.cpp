// Batch forming of the GPU putative matching: 5,000 views along strips with
// 200,000 candidate pairs between near views, cut for view limits of 2, 64 and
// 1024 (goal: under a second for the whole plan).
#include "align/pairs/BatchPlanner.h"

#include <benchmark/benchmark.h>

#include <random>
#include <set>

namespace {

std::vector<pairs::BatchPlanner::CandidatePair> candidatePairs()
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> offset(-120, 120);
    std::uniform_int_distribution<unsigned> view(0, 4999);
    std::set<pairs::BatchPlanner::CandidatePair> unique;
    while (unique.size() < 200000) {
        const unsigned a = view(random);
        const int b = int(a) + offset(random);
        if (b >= 0 && b < 5000 && unsigned(b) != a)
            unique.emplace(std::min(a, unsigned(b)), std::max(a, unsigned(b)));
    }
    return {unique.begin(), unique.end()};
}

void BM_BatchPlanner(benchmark::State &state)
{
    const auto pairs = candidatePairs();
    std::size_t batches = 0;
    for (auto _ : state) {
        pairs::BatchPlanner planner(pairs);
        batches = 0;
        while (!planner.nextBatch(std::size_t(state.range(0))).empty())
            ++batches;
    }
    state.counters["batches"] = double(batches);
}

} // namespace

BENCHMARK(BM_BatchPlanner)->Arg(2)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);
