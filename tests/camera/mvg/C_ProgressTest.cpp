#include "camera/mvg/system/C_Progress.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class CountingProgress : public mvg::system::C_Progress
{
public:
    std::atomic<int> ticks{0};

protected:
    void tick() override { ++ticks; }
};

} // namespace

TEST(C_ProgressTest, RestartIncrementAndTicks)
{
    CountingProgress progress;
    EXPECT_EQ(progress.expectedCount(), 1u);
    EXPECT_FALSE(progress.isCanceled());
    progress.restart(0, "phase");
    EXPECT_EQ(progress.expectedCount(), 1u); // 0 is stored as 1
    progress.restart(40);
    EXPECT_EQ(progress.expectedCount(), 40u);
    EXPECT_EQ(progress += 5, 5u);
    EXPECT_EQ(++progress, 6u);
    EXPECT_EQ(progress.ticks.load(), 2); // the next tic count stays 0: every increment ticks
    progress.restart(10);
    EXPECT_EQ(progress.count(), 0u);
    EXPECT_EQ(progress.tic(), 0u);

    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                ++progress;
        });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(progress.count(), 8000u);
    EXPECT_EQ(progress.ticks.load(), 8002);
}
