#include "align/pairs/BatchPlanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

using pairs::BatchPlanner;
using Pair = BatchPlanner::CandidatePair;

namespace {

std::vector<std::set<Pair>> allBatches(const std::vector<Pair> &pairs, std::size_t limit)
{
    BatchPlanner planner(pairs);
    std::vector<std::set<Pair>> batches;
    for (auto batch = planner.nextBatch(limit); !batch.empty(); batch = planner.nextBatch(limit))
        batches.push_back(batch);
    EXPECT_TRUE(planner.nextBatch(limit).empty());
    return batches;
}

std::set<unsigned> viewsOf(const std::set<Pair> &batch)
{
    std::set<unsigned> views;
    for (const Pair &pair : batch) {
        views.insert(pair.first);
        views.insert(pair.second);
    }
    return views;
}

} // namespace

TEST(BatchPlanner, EveryPairExactlyOnceWithinTheLimit)
{
    std::mt19937 random(3);
    std::set<Pair> unique;
    std::uniform_int_distribution<unsigned> view(0, 199);
    while (unique.size() < 3000) {
        const unsigned a = view(random), b = view(random);
        if (a != b)
            unique.emplace(std::min(a, b), std::max(a, b));
    }
    const std::vector<Pair> pairs(unique.begin(), unique.end());
    for (std::size_t limit : {0u, 2u, 3u, 17u, 64u, 1024u}) {
        std::map<Pair, int> seen;
        for (const auto &batch : allBatches(pairs, limit)) {
            EXPECT_LE(viewsOf(batch).size(), std::max<std::size_t>(limit, 2));
            if (limit <= 2) {
                EXPECT_EQ(batch.size(), 1u);
            }
            for (const Pair &pair : batch)
                ++seen[pair];
        }
        ASSERT_EQ(seen.size(), pairs.size()) << limit;
        for (const auto &[pair, count] : seen)
            EXPECT_EQ(count, 1) << pair.first << "-" << pair.second;
    }
    EXPECT_EQ(allBatches(pairs, 1024).size(), 1u);
}

TEST(BatchPlanner, SeedsInListOrderAndInnerPairsJoinAFullBatch)
{
    // Limit 3: seed (0, 1) grows by (1, 2); (0, 2) joins although the batch is
    // full; (2, 3) needs a fourth view and waits; (5, 6) seeds later.
    const std::vector<Pair> pairs = {{0, 1}, {5, 6}, {1, 2}, {2, 3}, {0, 2}};
    const auto batches = allBatches(pairs, 3);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0], (std::set<Pair>{{0, 1}, {1, 2}, {0, 2}}));
    EXPECT_EQ(batches[1], (std::set<Pair>{{5, 6}}));
    EXPECT_EQ(batches[2], (std::set<Pair>{{2, 3}}));
    EXPECT_TRUE(allBatches({}, 10).empty());
}
