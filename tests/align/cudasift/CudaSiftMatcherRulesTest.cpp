#include "align/cudasift/CudaSiftMatcherRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace cudasift;

TEST(CudaSiftMatcherRules, CorrelationDistanceRatio)
{
    // Unit vectors: squared distance 2 - 2 c, so best 0.9 and second 0.6 give
    // sqrt(0.2 / 0.8) = 0.5.
    const float ambiguity = 0.6f / (0.9f + 1e-6f);
    EXPECT_NEAR(correlationDistanceRatio(0.9f, ambiguity), 0.5f, 1e-5f);
    EXPECT_EQ(correlationDistanceRatio(1.0f, 0.5f), 0.0f);               // exact match
    EXPECT_EQ(correlationDistanceRatio(1.0f, 1.0f), std::numeric_limits<float>::infinity()); // d = 0
    EXPECT_EQ(correlationDistanceRatio(0.0f, 0.0f), 1.0f);               // no candidate above 0
    EXPECT_TRUE(std::isinf(correlationDistanceRatio(2.0f, 1.0f)));
}

TEST(CudaSiftMatcherRules, AcceptanceAndMutualTest)
{
    // Forward: point 0 -> 1 (clear), 1 -> 0 (ambiguous), 2 -> 5 (outside), 3 -> 1 (clear, but 1 prefers 0).
    const int fIndex[] = {1, 0, 5, 1};
    const float fAmbiguity[] = {0.2f, 0.99f, 0.1f, 0.1f};
    const float fScore[] = {0.95f, 0.9f, 0.9f, 0.9f};
    const int bIndex[] = {1, 0};
    const float bAmbiguity[] = {0.2f, 0.2f};
    const float bScore[] = {0.9f, 0.95f};
    const MatchFields forward{fIndex, fAmbiguity, fScore}, backward{bIndex, bAmbiguity, bScore};

    const auto oneWay = acceptMatches(forward, 4, nullptr, 2, 0.8f);
    ASSERT_EQ(oneWay.size(), 2u);
    EXPECT_EQ(oneWay[0], mvg::matching::IndMatch(0, 1));
    EXPECT_EQ(oneWay[1], mvg::matching::IndMatch(3, 1));

    const auto mutual = acceptMatches(forward, 4, &backward, 2, 0.8f);
    ASSERT_EQ(mutual.size(), 1u);
    EXPECT_EQ(mutual[0], mvg::matching::IndMatch(0, 1));

    // The backward ratio must pass too.
    const float bAmbiguous[] = {0.2f, 0.99f};
    const MatchFields strict{bIndex, bAmbiguous, bScore};
    EXPECT_TRUE(acceptMatches(forward, 4, &strict, 2, 0.8f).empty());
    // NaN never passes.
    const float nanScore[] = {std::nanf(""), 0.9f, 0.9f, 0.9f};
    EXPECT_EQ(acceptMatches({fIndex, fAmbiguity, nanScore}, 4, nullptr, 2, 0.8f).size(), 1u);
}

TEST(CudaSiftMatcherRules, DuplicatesRemoved)
{
    ViewPositions first{{5, 1, 5, 1}, {5, 2, 5, 2}}, second{{9, 9, 3}, {9, 9, 4}};
    // 0 and 2 share a position, 0 and 1 of the second view too.
    mvg::matching::IndMatches matches = {{2, 0}, {0, 1}, {1, 2}, {3, 2}, {0, 2}};
    dedupeMatches(matches, first, second);
    const mvg::matching::IndMatches want = {{1, 2}, {0, 2}, {0, 1}};
    EXPECT_EQ(matches, want);
}

TEST(CudaSiftMatcherRules, BudgetAndViewLimit)
{
    const std::uint64_t gib = 1ull << 30;
    const MemoryBudget memory = initialBudget(10 * gib, 12 * gib, 4000, true);
    EXPECT_EQ(memory.memoryShare, std::uint64_t(0.4L * 12 * gib));
    EXPECT_EQ(memory.safety, memory.memoryShare);
    EXPECT_EQ(memory.budget, 10 * gib - (4ull * 4000 * (1176 + 2572) + memory.safety + 16777216));
    EXPECT_EQ(initialBudget(gib, 3 * gib / 2, 4000, false).safety, 805306368u);
    EXPECT_EQ(initialBudget(512ull << 20, 2 * gib, 4000, true).budget, 0u);

    // Nothing used since construction: the call budget adds back the cache.
    const std::uint64_t slotNeed = 4ull * 4000 * (1176 + 2572) + 16777216;
    EXPECT_EQ(callBudget(memory, 10 * gib, 0, 4000, true), memory.budget);
    EXPECT_EQ(callBudget(memory, 9 * gib, gib, 4000, true), memory.budget);
    // Slot buffers allocated since (external use) are no longer reserved twice.
    EXPECT_EQ(callBudget(memory, 10 * gib - slotNeed, 0, 4000, true), 10 * gib - slotNeed - memory.safety);
    EXPECT_EQ(callBudget(memory, 1, 0, 4000, true), 0u);

    EXPECT_EQ(viewBatchLimit(0, 4000), 2u);
    EXPECT_EQ(viewBatchLimit(2048ull * 4000 * 576, 4000), 1024u);
    EXPECT_EQ(viewBatchLimit(4096ull * 4000 * 576, 4000), 1024u);
    EXPECT_EQ(viewBatchLimit(100ull * 4000 * 576 + 1, 4000), 50u);
    EXPECT_EQ(viewBatchLimit(7ull * 576, 0), 3u); // features per view at least 1
}

TEST(CudaSiftMatcherRules, ViewCacheEvictsLeastRecentUnpinned)
{
    ViewCacheIndex cache;
    const std::uint64_t budget = 10 * 576;
    EXPECT_TRUE(cache.admit(1, 4, budget, {1}).empty());
    EXPECT_TRUE(cache.admit(2, 4, budget, {1, 2}).empty());
    cache.touch(1); // order 2, 1
    EXPECT_EQ(cache.admit(3, 4, budget, {3}), std::vector<unsigned>{2});
    EXPECT_EQ(cache.bytes(), 8u * 576);
    // Every resident view pinned: the cache exceeds the budget.
    EXPECT_TRUE(cache.admit(4, 4, budget, {1, 3, 4}).empty());
    EXPECT_EQ(cache.bytes(), 12u * 576);
    EXPECT_EQ(cache.admit(5, 0, budget, {5}), std::vector<unsigned>{1}); // evicts until it fits
    EXPECT_EQ(cache.recency(), (std::list<unsigned>{3, 4, 5}));
    EXPECT_TRUE(cache.contains(5));
}
