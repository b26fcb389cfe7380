#include "io/base/BatchWorkers.h"

#include <atomic>
#include <stdexcept>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace {

using HolmvarenAvro::BatchWorkers;

// Every item of every batch runs exactly once, whatever the sizes and the
// thread count; the owner may work between start and wait.
TEST(BatchWorkersTest, EveryItemRunsOnceInEveryBatch)
{
    for (const std::size_t threads : {1, 3, 7}) {
        BatchWorkers workers(threads);
        for (const auto &[count, grain] : std::vector<std::tuple<std::size_t, std::size_t>>{
                 {0, 8}, {1, 8}, {8, 8}, {9, 8}, {128, 8}, {1000, 7}, {5, 0}}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, " << count << " items by " << grain);
            std::vector<std::atomic<int>> runs(count);
            workers.start(count, grain, [&](std::size_t first, std::size_t end) {
                EXPECT_LE(end - first, std::max<std::size_t>(grain, 1));
                for (std::size_t i = first; i < end; ++i)
                    ++runs[i];
            });
            EXPECT_TRUE(workers.busy());
            workers.wait();
            EXPECT_FALSE(workers.busy());
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(runs[i].load(), 1) << "item " << i;
        }
    }
}

TEST(BatchWorkersTest, FailureReachesTheOwnerAndTheWorkersGoOn)
{
    BatchWorkers workers(3);
    workers.start(400, 4, [](std::size_t first, std::size_t end) {
        if (first <= 200 && 200 < end)
            throw std::runtime_error("item 200");
    });
    EXPECT_THROW(workers.wait(), std::runtime_error);

    std::atomic<std::size_t> total{0};
    workers.start(400, 4, [&](std::size_t first, std::size_t end) { total += end - first; });
    workers.wait();
    EXPECT_EQ(total.load(), 400u);
    workers.wait(); // nothing started: returns at once
}

TEST(BatchWorkersTest, StartingBeforeWaitingIsRefused)
{
    BatchWorkers workers(2);
    workers.start(100, 4, [](std::size_t, std::size_t) {});
    EXPECT_THROW(workers.start(100, 4, [](std::size_t, std::size_t) {}), std::logic_error);
    workers.wait();
}

// Destroying the workers with a batch under way waits for it.
TEST(BatchWorkersTest, DestructionWaitsForTheBatch)
{
    std::atomic<std::size_t> total{0};
    {
        BatchWorkers workers(4);
        workers.start(64, 1, [&](std::size_t first, std::size_t end) { total += end - first; });
    }
    EXPECT_EQ(total.load(), 64u);
}

} // namespace
