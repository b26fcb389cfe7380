#include "align/MvgProgressAdapters.h"

#include "core/Approximator.h"
#include "tests/core/MessageCapture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using HolmvarenIfaceMvgCommon::ProgressResetter;
using HolmvarenIfaceMvgCommon::ProgressStepperR;
using namespace std::chrono_literals;

namespace {

std::string stoppedText()
{
    return QCoreApplication::translate("ApproximatorHalter", "stopped").toStdString();
}

// One resetter run on a 100-step stepper: the stepper's position after the
// first restart, after `increments` tics of the first stage, after each later
// restart, and after destruction.
struct ResetterCase
{
    const char *name;
    std::vector<double> weights;
    int restarts;
    std::uint64_t firstCount;
    int increments;
    std::vector<std::uint64_t> boundaries;
    std::vector<std::uint64_t> positions; // after restart 1, the increments, restarts 2.., destruction
};

} // namespace

TEST(ProgressResetter, TableOfPhaseSequences)
{
    const std::vector<ResetterCase> cases = {
        {"the Part's three phases", {12, 2, 86}, 3, 100, 50, {0, 12, 14, 100}, {0, 6, 12, 14, 100}},
        {"no increments", {12, 2, 86}, 3, 100, 0, {0, 12, 14, 100}, {0, 0, 12, 14, 100}},
        {"every increment stops one short", {12, 2, 86}, 3, 100, 100, {0, 12, 14, 100}, {0, 11, 12, 14, 100}},
        {"15/75/10", {15, 75, 10}, 3, 10, 5, {0, 15, 90, 100}, {0, 7, 15, 90, 100}},
        {"a fourth restart stays in the last phase", {12, 2, 86}, 4, 100, 0, {0, 12, 14, 100},
         {0, 0, 12, 14, 14, 100}},
        {"fewer stages than phases", {12, 2, 86}, 2, 100, 0, {0, 12, 14, 100}, {0, 0, 12, 14}},
        {"zero weights", {0, 0, 0}, 3, 100, 40, {}, {0, 0, 1, 2, 3}},
        {"no weights", {}, 3, 100, 40, {}, {0, 0, 1, 2, 3}},
        {"a negative weight never moves back", {50, -20, 70}, 3, 100, 0, {0, 50, 50, 100}, {0, 0, 50, 50, 100}},
    };
    for (const ResetterCase &c : cases) {
        SCOPED_TRACE(c.name);
        Approximator::Run run;
        auto stepper = run.root().asStepper(100);
        korvenda::test::MessageCapture capture;
        std::vector<std::uint64_t> positions;
        {
            ProgressResetter resetter(*stepper, c.weights);
            EXPECT_EQ(resetter.boundaries(), c.boundaries);
            resetter.restart(c.firstCount);
            positions.push_back(stepper->done());
            for (int i = 0; i < c.increments; ++i)
                ++resetter;
            positions.push_back(stepper->done());
            for (int r = 1; r < c.restarts; ++r) {
                resetter.restart(7);
                positions.push_back(stepper->done());
            }
        }
        positions.push_back(stepper->done());
        EXPECT_EQ(positions, c.positions);
        const bool pastLast = c.restarts > 3 && !c.boundaries.empty();
        EXPECT_EQ(capture.lines().filter("past the last phase (3/3)").size(), pastLast ? 1 : 0);
        const bool fewer = c.restarts < 3 && !c.boundaries.empty();
        EXPECT_EQ(capture.lines().filter("only 2 of 3 phases were entered").size(), fewer ? 1 : 0);
    }
}

TEST(ProgressResetter, FourthRestartKeepsMappingIntoTheLastPhase)
{
    Approximator::Run run;
    auto stepper = run.root().asStepper(100);
    ProgressResetter resetter(*stepper, {12, 2, 86});
    for (int i = 0; i < 4; ++i)
        resetter.restart(10);
    EXPECT_EQ(stepper->done(), 14u);
    for (int i = 0; i < 5; ++i)
        ++resetter;
    EXPECT_EQ(stepper->done(), 14u + 5u * 86u / 10u);
}

TEST(ProgressStepperR, FirstRestartSetsTheTotalAndLaterOnesChangeNothing)
{
    Approximator::Run run;
    ProgressStepperR progress(&run.root());
    progress.restart(40);
    auto stepper = run.root().asStepper(1);
    EXPECT_EQ(stepper->total(), 40u);
    for (int i = 0; i < 3; ++i)
        ++progress;
    EXPECT_EQ(stepper->done(), 3u);
    progress.restart(10);
    EXPECT_EQ(stepper->total(), 40u);
    EXPECT_EQ(progress.count(), 3u); // not even the base counters change
    EXPECT_FALSE(progress.isCanceled());
    ++progress;
    EXPECT_EQ(stepper->done(), 4u);
}

// Eight OpenMP threads tick while another thread pauses, resumes and stops:
// no deadlock, no throw inside the region, then the stop shows everywhere.
TEST(ProgressAdapters, PauseResumeAndStopWhileOpenMpThreadsTick)
{
    for (const bool useResetter : {true, false}) {
        SCOPED_TRACE(useResetter ? "resetter" : "stepper adapter");
        Approximator::Run run;
        std::shared_ptr<Approximator::Stepper> stepper;
        std::unique_ptr<mvg::system::C_Progress> progress;
        if (useResetter) {
            stepper = run.root().asStepper(1000);
            progress = std::make_unique<ProgressResetter>(*stepper, std::vector<double>{1, 1});
        } else {
            progress = std::make_unique<ProgressStepperR>(&run.root());
        }
        progress->restart(200000);
        std::atomic<bool> started{false};
        std::thread controller([&] {
            while (!started.load())
                std::this_thread::yield();
            std::this_thread::sleep_for(5ms);
            run.control().pause();
            std::this_thread::sleep_for(20ms);
            run.control().resume();
            std::this_thread::sleep_for(5ms);
            run.control().pause();
            std::this_thread::sleep_for(10ms);
            run.control().stop();
        });
        std::atomic<int> thrown{0};
#pragma omp parallel for num_threads(8) schedule(dynamic, 64)
        for (int i = 0; i < 200000; ++i) {
            started = true;
            try {
                ++*progress;
            } catch (...) {
                ++thrown;
            }
            // About 100 ms of ticking: the controller's 40 ms fall inside the loop.
            if (i % 50 == 0)
                std::this_thread::sleep_for(200us);
        }
        controller.join();
        EXPECT_EQ(thrown.load(), 0);
        EXPECT_EQ(progress->count(), 200000u);
        EXPECT_EQ(progress->isCanceled(), useResetter);
        // Inside a parallel region a restart skips the halt check.
        std::atomic<int> insideThrows{0};
#pragma omp parallel num_threads(2)
        {
#pragma omp master
            {
                try {
                    progress->restart(5);
                } catch (...) {
                    ++insideThrows;
                }
            }
        }
        EXPECT_EQ(insideThrows.load(), 0);
        std::string error;
        try {
            progress->restart(5);
        } catch (const std::runtime_error &e) {
            error = e.what();
        }
        EXPECT_EQ(error, stoppedText());
        progress.reset();
    }
}

TEST(ProgressResetter, HaltedTicsNeverMoveTheStepper)
{
    Approximator::Run run;
    auto stepper = run.root().asStepper(100);
    ProgressResetter resetter(*stepper, {1});
    resetter.restart(10);
    ++resetter;
    EXPECT_EQ(stepper->done(), 10u);
    run.control().stop();
    EXPECT_NO_THROW(++resetter);
    EXPECT_EQ(stepper->done(), 10u);
    EXPECT_TRUE(resetter.isCanceled());
}
