#include "dense/NurvoProgress.h"

#include "core/Approximator.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

TEST(NurvoProgress, TakesItsStepperFromTheFirstPositiveTotal)
{
    struct Case
    {
        std::vector<int> totals;
        bool cast;
        std::uint64_t stepperTotal;
        int baseTotal;
    };
    const Case cases[] = {
        {{0}, false, 0, 0},
        {{0, 10}, true, 10, 10},
        {{10, 20}, true, 10, 20},
    };
    for (const Case &c : cases) {
        Approximator::Run run;
        NurvoProgress progress(&run.root());
        for (int total : c.totals)
            progress.setTotal(total);
        EXPECT_EQ(run.root().castDone(), c.cast) << c.totals.size();
        if (c.cast)
            EXPECT_EQ(run.root().asStepper(1)->total(), c.stepperTotal);
        EXPECT_EQ(progress.total(), c.baseTotal);
    }

    // Without a stepper an increment changes only the base count.
    Approximator::Run run;
    NurvoProgress progress(&run.root());
    progress.increment(5);
    EXPECT_EQ(progress.current(), 0);
    EXPECT_FALSE(run.root().castDone());

    // A proxy already turned into another node refuses.
    Approximator::Run other;
    other.root().cast<Approximator::Main>(2);
    NurvoProgress late(&other.root());
    try {
        late.setTotal(5);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(std::string(error.what()), "Approximator mutliple cast");
    }
}

TEST(NurvoProgress, StopAndPause)
{
    Approximator::Run run;
    NurvoProgress progress(&run.root());
    EXPECT_FALSE(progress.isCancelled());

    // Paused: the checking thread waits until the run is resumed.
    run.control().pause();
    auto waiting = std::async(std::launch::async, [&] { progress.checkCancel(); });
    EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout);
    run.control().resume();
    EXPECT_EQ(waiting.wait_for(5s), std::future_status::ready);
    waiting.get();

    run.control().stop();
    EXPECT_TRUE(progress.isCancelled());
    EXPECT_THROW(progress.checkCancel(), std::runtime_error);
    EXPECT_THROW(progress.setTotal(3), std::runtime_error);
    // Inside an OpenMP region the stop is not thrown.
    bool threw = false;
#pragma omp parallel num_threads(2)
    {
        try {
            progress.checkCancel();
        } catch (...) {
#pragma omp critical
            threw = true;
        }
    }
    EXPECT_FALSE(threw);
    EXPECT_THROW(NurvoProgress(&run.root()), std::runtime_error);
}

TEST(NurvoProgress, CountsExactlyFromManyThreads)
{
    Approximator::Run run;
    NurvoProgress progress(&run.root());
    progress.setTotal(80000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
                progress.increment(1);
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(progress.current(), 80000);
    EXPECT_EQ(run.root().asStepper(1)->done(), 80000u);
}

} // namespace
