#include "align/SelectBatchPairs.h"

#include <gtest/gtest.h>

TEST(SelectBatchPairs, KnownAnswers)
{
    struct Case
    {
        const char *name;
        std::uint64_t limit;
        std::set<ViewPair> waiting;
        std::set<ViewPair> batch;
        std::set<ViewPair> left;
    };
    const Case cases[] = {
        {"empty", 200, {}, {}, {}},
        {"one connected set", 200, {{1, 2}, {2, 3}, {3, 4}, {1, 3}}, {{1, 2}, {2, 3}, {3, 4}, {1, 3}}, {}},
        {"two unconnected groups", 200,
         {{1, 2}, {2, 3}, {1, 3}, {7, 8}, {8, 9}, {7, 9}},
         {{1, 2}, {2, 3}, {1, 3}, {7, 8}, {8, 9}, {7, 9}}, {}},
        {"chain with limit 3", 3, {{1, 2}, {2, 3}, {3, 4}, {4, 5}}, {{2, 3}, {3, 4}}, {{1, 2}, {4, 5}}},
        // Ties go to the smaller id: seed 1 (two partners like 2), then 2.
        {"tie to the smaller id", 2, {{1, 2}, {1, 3}, {2, 4}}, {{1, 2}}, {{1, 3}, {2, 4}}},
        // A limit below 2 acts as 2, so a batch is never empty.
        {"limit 1 acts as 2", 1, {{5, 6}, {6, 7}}, {{5, 6}}, {{6, 7}}},
        {"both directions", 2, {{4, 9}, {9, 4}}, {{4, 9}, {9, 4}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::set<ViewPair> waiting = c.waiting;
        EXPECT_EQ(selectBatchPairs(c.limit, waiting), c.batch);
        EXPECT_EQ(waiting, c.left);
    }
}

TEST(SelectBatchPairs, EveryPairLeavesOnceAndBatchesRespectTheLimit)
{
    std::set<ViewPair> waiting;
    for (std::uint64_t a = 0; a < 40; ++a)
        for (std::uint64_t b = a + 1; b < 40; ++b)
            if ((a * 7 + b * 3) % 5 != 0)
                waiting.insert({a, b});
    const std::set<ViewPair> all = waiting;
    std::set<ViewPair> seen;
    while (!waiting.empty()) {
        const std::set<ViewPair> batch = selectBatchPairs(6, waiting);
        ASSERT_FALSE(batch.empty());
        std::set<std::uint64_t> views;
        for (const ViewPair &pair : batch) {
            views.insert(pair.first);
            views.insert(pair.second);
            EXPECT_TRUE(seen.insert(pair).second);
        }
        EXPECT_LE(views.size(), 6u);
    }
    EXPECT_EQ(seen, all);
}
