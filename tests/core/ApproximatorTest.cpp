// TBB first: Qt defines "emit" as a macro, which TBB uses as a name.
#include <tbb/parallel_for.h>

#include "core/Approximator.h"

#include "tests/core/MessageCapture.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QObject>

#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Approximator::Progress;
using std::chrono::milliseconds;

namespace {

const char *const kStopped = "Process stopped by user";

// Records every progress report of one node (thread-safe).
class Recorder
{
public:
    explicit Recorder(Approximator::Base &node)
    {
        QObject::connect(&node, &Approximator::Base::progressChanged, &mContext,
                         [this](double fraction, milliseconds elapsed, milliseconds remaining) {
                             std::lock_guard<std::mutex> lock(mMutex);
                             mReports.push_back({fraction, elapsed, remaining});
                         },
                         Qt::DirectConnection);
    }

    std::vector<Progress> reports() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mReports;
    }
    std::size_t count() const { return reports().size(); }
    Progress last() const
    {
        const auto all = reports();
        return all.empty() ? Progress{-1.0, milliseconds(-1), milliseconds(-1)} : all.back();
    }

private:
    QObject mContext;
    mutable std::mutex mMutex;
    std::vector<Progress> mReports;
};

// Runs f and returns the message of the std::runtime_error it throws ("" if none).
template <typename F>
std::string runtimeErrorOf(F &&f)
{
    try {
        f();
    } catch (const std::runtime_error &e) {
        return e.what();
    }
    return {};
}

std::chrono::steady_clock::duration since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::steady_clock::now() - t;
}

} // namespace

// --- Main: weighted combination

TEST(ApproximatorMain, KnownAnswerLongComputationThenShortSave)
{
    Approximator::Run run;
    Recorder root(run.root());
    auto main = run.root().asMain(2);
    main->setPhase(0, Approximator::Fn::Constant(1.0), "compute", 0.99);
    main->setPhase(1, Approximator::Fn::Constant(1.0), "save", 0.01);
    EXPECT_DOUBLE_EQ(main->totalCost(), 1.0);

    // The report travels phase proxy -> Main -> root proxy.
    emit main->proxy(0).progressChanged(0.5, 10000ms, 10000ms);

    ASSERT_EQ(root.count(), 1u);
    const Progress p = root.last();
    EXPECT_DOUBLE_EQ(p.fraction, 0.495);
    EXPECT_EQ(p.elapsed, 10000ms);
    EXPECT_EQ(p.remaining, 10202ms); // 10,000 + trunc(0.01 x 20,000 / 0.99)
}

TEST(ApproximatorMain, PhaseAtFractionZeroStaysUnstarted)
{
    Approximator::Run run;
    auto main = run.root().asMain(2);
    Recorder root(run.root());

    emit main->proxy(0).progressChanged(0.0, 5000ms, 5000ms);
    const Progress p = root.last();
    EXPECT_EQ(p.fraction, 0.0);
    EXPECT_EQ(p.elapsed, 0ms);
    EXPECT_EQ(p.remaining, 0ms);

    // Started once, a phase stays started even when it reports 0 again.
    emit main->proxy(0).progressChanged(0.25, 1000ms, 3000ms);
    emit main->proxy(0).progressChanged(0.0, 1000ms, 3000ms);
    EXPECT_EQ(root.last().elapsed, 1000ms);
    EXPECT_EQ(root.last().remaining, 3000ms + 4000ms);
}

TEST(ApproximatorMain, LinearWeightFollowsKeysAtOnce)
{
    Approximator::Run run;
    auto main = run.root().asMain(2);
    main->setPhase(0, Approximator::Fn::Linear(4), "images", 1.0);
    main->setPhase(1, Approximator::Fn::Constant(1.0), "pairs", 1.0);
    EXPECT_DOUBLE_EQ(main->totalCost(), 1.0); // no key 4 yet: phase 0 costs 0
    Recorder root(run.root());

    emit main->proxy(1).progressChanged(0.5, 100ms, 100ms);
    EXPECT_DOUBLE_EQ(root.last().fraction, 0.5);
    EXPECT_EQ(root.last().remaining, 100ms); // phase 0 costs nothing yet

    run.keys().set(4, 200);
    ASSERT_EQ(root.count(), 2u);
    EXPECT_DOUBLE_EQ(main->totalCost(), 201.0);
    EXPECT_DOUBLE_EQ(root.last().fraction, 0.5 / 201.0);
    EXPECT_EQ(root.last().remaining, 100ms + 200 * 200ms); // 200 x (200 ms / cost 1)

    run.keys().set(4, 200); // same value still reports
    EXPECT_EQ(root.count(), 3u);
}

TEST(ApproximatorMain, SquareWeightAndMissingKey)
{
    Approximator::Run run;
    run.keys().set(7, 3);
    EXPECT_DOUBLE_EQ(Approximator::Fn::Square(7)(run.keys()), 9.0);
    EXPECT_DOUBLE_EQ(Approximator::Fn::Linear(8)(run.keys()), 0.0);
    EXPECT_FALSE(run.keys().value(8).isValid());
}

TEST(ApproximatorMain, ZeroCostPhasesGiveDefinedResults)
{
    Approximator::Run run;
    auto main = run.root().asMain(2);
    main->setPhase(0, Approximator::Fn::Constant(1.0), QString(), 0.0);
    main->setPhase(1, Approximator::Fn::Constant(1.0), QString(), 0.0);
    Recorder root(run.root());

    emit main->proxy(0).progressChanged(1.0, 100ms, 0ms);
    const Progress p = root.last();
    EXPECT_EQ(p.fraction, 0.0);
    EXPECT_EQ(p.elapsed, 100ms);
    EXPECT_EQ(p.remaining, 0ms);
}

TEST(ApproximatorMain, FractionIsClampedAndPhaseNamesKept)
{
    Approximator::Run run;
    auto main = run.root().asMain(1);
    Recorder root(run.root());
    emit main->proxy(0).progressChanged(1.5, 10ms, 0ms);
    EXPECT_EQ(root.last().fraction, 1.0);

    main->setPhase(0, Approximator::Fn::Constant(2.0), "named", 1.0);
    main->setPhase(0, Approximator::Fn::Constant(2.0), QString(), 1.0);
    EXPECT_DOUBLE_EQ(main->totalCost(), 2.0);
    EXPECT_THROW(main->setPhase(1, Approximator::Fn::Constant(1.0)), std::out_of_range);
    EXPECT_THROW(main->proxy(1), std::out_of_range);
}

TEST(ApproximatorMain, ResizeAddsAndRemovesPhases)
{
    Approximator::Run run;
    auto main = run.root().asMain(1);
    main->resize(3);
    EXPECT_EQ(main->phaseCount(), 3u);
    EXPECT_DOUBLE_EQ(main->totalCost(), 3.0);
    Recorder root(run.root());
    emit main->proxy(2).progressChanged(1.0, 30ms, 0ms);
    EXPECT_DOUBLE_EQ(root.last().fraction, 1.0 / 3.0);

    main->resize(1);
    EXPECT_EQ(main->phaseCount(), 1u);
    EXPECT_DOUBLE_EQ(main->totalCost(), 1.0);
}

TEST(ApproximatorMain, EmptyWeightFunctionThrowsBadFunctionCall)
{
    Approximator::Run run;
    auto main = run.root().asMain(1);
    EXPECT_THROW(main->setPhase(0, Approximator::WeightFunction()), std::bad_function_call);
}

TEST(ApproximatorMain, NestedTreesAndStatusClimbToRoot)
{
    Approximator::Run run;
    Recorder root(run.root());
    QStringList statuses;
    QObject context;
    QObject::connect(&run.root(), &Approximator::Base::statusChanged, &context,
                     [&](bool isError, const QString &text) {
                         statuses << (isError ? "E:" : "I:") + text;
                     });

    auto outer = run.root().asMain(2);
    auto inner = outer->proxy(1).asMain(2);
    {
        auto stepper = inner->proxy(0).cast<Approximator::Stepper>(4);
        emit stepper->statusChanged(false, "reading");
        emit stepper->statusChanged(true, "broken");
        stepper->step(4);
    }
    // Inner phase 0 complete: inner at 0.5, outer phase 1 at 0.5, root at 0.25.
    EXPECT_DOUBLE_EQ(root.last().fraction, 0.25);
    EXPECT_EQ(statuses, (QStringList{"I:reading", "E:broken"}));

    outer->proxy(0).finish();
    inner->proxy(1).finish();
    EXPECT_DOUBLE_EQ(root.last().fraction, 1.0);
    EXPECT_EQ(root.last().remaining, 0ms);
}

// --- Stepper

TEST(ApproximatorStepper, TotalZeroIgnoresStepsAndCompletesAtDestruction)
{
    Approximator::Run run;
    Recorder root(run.root());
    {
        auto stepper = run.root().cast<Approximator::Stepper>(0);
        stepper->step(3);
        EXPECT_EQ(stepper->done(), 0u);
        EXPECT_EQ(stepper->total(), 0u);
        EXPECT_EQ(root.count(), 0u);
    }
    ASSERT_EQ(root.count(), 1u);
    EXPECT_EQ(root.last().fraction, 1.0);
    EXPECT_EQ(root.last().remaining, 0ms);
}

TEST(ApproximatorStepper, ReadFileStyleEmptyProxyLeavesStepperOfTotalZero)
{
    Approximator::Run run;
    auto stepper = run.root().asStepper(0);
    EXPECT_EQ(stepper->total(), 0u);
    EXPECT_EQ(run.root().asStepper(9), stepper);
}

TEST(ApproximatorStepper, StepsPastTotalAreClampedAndCompletionIsNeverThrottled)
{
    Approximator::Run run;
    Recorder root(run.root());
    auto stepper = run.root().cast<Approximator::Stepper>(10);
    stepper->step(8);
    stepper->step(5); // within 200 ms of the construction report, yet reported
    EXPECT_EQ(stepper->done(), 10u);
    ASSERT_GE(root.count(), 1u);
    EXPECT_EQ(root.last().fraction, 1.0);
    EXPECT_EQ(root.last().remaining, 0ms);

    const std::size_t reports = root.count();
    stepper->step(1); // complete: ignored, no report
    EXPECT_EQ(stepper->done(), 10u);
    EXPECT_EQ(root.count(), reports);
}

TEST(ApproximatorStepper, ReceiverMayReadTheStepperDuringAReport)
{
    Approximator::Run run;
    auto stepper = run.root().cast<Approximator::Stepper>(2);
    std::vector<std::uint64_t> seen;
    QObject context;
    QObject::connect(stepper.get(), &Approximator::Base::progressChanged, &context,
                     [&] { seen.push_back(stepper->done()); }, Qt::DirectConnection);
    stepper->step(2);
    EXPECT_EQ(seen, std::vector<std::uint64_t>{2});
}

TEST(ApproximatorStepper, ThrottleHoldsReportsFor200Milliseconds)
{
    Approximator::Run run;
    Recorder root(run.root());
    const auto start = std::chrono::steady_clock::now();
    auto stepper = run.root().cast<Approximator::Stepper>(100);
    stepper->step(1);
    stepper->step(1);
    // The construction counts as the last report; the "no report" part is only
    // asserted when this thread really ran within the window.
    if (since(start) < 150ms) {
        EXPECT_EQ(root.count(), 0u);
    }

    std::this_thread::sleep_for(250ms);
    const std::size_t before = root.count();
    stepper->step(1);
    ASSERT_EQ(root.count(), before + 1);
    const Progress p = root.last();
    EXPECT_DOUBLE_EQ(p.fraction, 0.03);
    EXPECT_GE(p.elapsed, 250ms);
    // Linear extrapolation of the time spent so far, truncated.
    const auto expected = static_cast<long long>((1.0 - 0.03) * static_cast<double>(p.elapsed.count()) / 0.03);
    EXPECT_EQ(p.remaining.count(), expected);

    const auto reportTime = std::chrono::steady_clock::now();
    stepper->step(1);
    if (since(reportTime) < 150ms) {
        EXPECT_EQ(root.count(), before + 1);
    }
}

TEST(ApproximatorStepper, UnfinishedDestructionLogsAndCompletes)
{
    Approximator::Run run;
    Recorder root(run.root());
    korvenda::test::MessageCapture capture;
    {
        auto stepper = run.root().cast<Approximator::Stepper>(10);
        stepper->step(3);
    }
    EXPECT_TRUE(capture.lines().contains("Stepper non-finished destruct ( 3 / 10 )"))
        << capture.lines().join("|").toStdString();
    EXPECT_EQ(root.last().fraction, 1.0);
    EXPECT_EQ(root.last().remaining, 0ms);
}

TEST(ApproximatorStepper, DestructionInHaltedRunReportsNothing)
{
    Approximator::Run run;
    Recorder root(run.root());
    korvenda::test::MessageCapture capture;
    {
        auto stepper = run.root().cast<Approximator::Stepper>(10);
        stepper->step(3);
        const std::size_t reports = root.count();
        run.control().stop();
        stepper.reset();
        EXPECT_EQ(root.count(), reports);
    }
    EXPECT_TRUE(capture.lines().isEmpty());
}

TEST(ApproximatorStepper, DestructionWaitsWhilePaused)
{
    Approximator::Run run;
    Recorder root(run.root());
    auto stepper = run.root().cast<Approximator::Stepper>(2);
    run.control().pause();
    std::atomic<bool> destroyed{false};
    std::thread worker([&] {
        stepper.reset();
        destroyed = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(destroyed.load()); // blocked, whatever the timing
    EXPECT_TRUE(run.control().resume());
    worker.join();
    EXPECT_TRUE(destroyed.load());
    EXPECT_EQ(root.last().fraction, 1.0);
}

// --- Proxy

TEST(ApproximatorProxy, MultipleCastIsRefused)
{
    Approximator::Run run;
    Approximator::Proxy &proxy = run.root();
    auto first = proxy.asStepper(5);
    EXPECT_EQ(proxy.asStepper(9), first);
    EXPECT_EQ(first->total(), 5u);
    EXPECT_EQ(runtimeErrorOf([&] { proxy.asMain(2); }), "Approximator mutliple cast");
    EXPECT_EQ(runtimeErrorOf([&] { proxy.cast<Approximator::Stepper>(1); }),
              "Approximator mutliple cast");
    EXPECT_EQ(proxy.asStepper(1), first); // the proxy stays as it was

    Approximator::Proxy other(&run.keys());
    EXPECT_FALSE(other.castDone());
    other.cast<Approximator::Stepper>(3);
    EXPECT_TRUE(other.castDone());
    EXPECT_EQ(runtimeErrorOf([&] { other.asStepper(3); }), "Approximator mutliple cast");
    EXPECT_EQ(runtimeErrorOf([&] { other.finish(); }), "Approximator mutliple cast");

    Approximator::Proxy phased(&run.keys());
    auto main = phased.asMain(2);
    EXPECT_EQ(phased.asMain(7), main);
    EXPECT_EQ(main->phaseCount(), 2u);
    EXPECT_EQ(runtimeErrorOf([&] { phased.finish(); }), "Approximator mutliple cast");
}

TEST(ApproximatorProxy, CastNodeLivesWithItsHolder)
{
    Approximator::Run run;
    Recorder root(run.root());
    std::weak_ptr<Approximator::Stepper> weak;
    {
        auto stepper = run.root().cast<Approximator::Stepper>(1);
        weak = stepper;
    }
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(root.last().fraction, 1.0);
}

TEST(ApproximatorProxy, FinishCompletesAFreshPhase)
{
    Approximator::Run run;
    auto main = run.root().asMain(2);
    Recorder root(run.root());
    main->proxy(1).finish();
    EXPECT_DOUBLE_EQ(root.last().fraction, 0.5);
    EXPECT_EQ(main->proxy(1).asStepper(1)->done(), 1u);
}

TEST(ApproximatorProxy, UnusedProxyReportsNothing)
{
    Approximator::Run run;
    Recorder root(run.root());
    {
        Approximator::Proxy proxy(&run.keys());
    }
    EXPECT_EQ(root.count(), 0u);
}

// --- Run control: pause, resume, stop

TEST(ApproximatorRunControl, CheckPointThrowsTranslatedStopOnlyWhenHalted)
{
    Approximator::Run run;
    EXPECT_NO_THROW(run.root().checkPoint());
    run.control().stop();
    EXPECT_TRUE(run.control().isHalted());
    EXPECT_EQ(runtimeErrorOf([&] { run.root().checkPoint(); }), kStopped);
    EXPECT_EQ(QCoreApplication::translate("ApproximatorHalter", "stopped"), kStopped);
}

TEST(ApproximatorRunControl, ResumeReturnsFormerPauseAndRepeatedCallsAreSafe)
{
    Approximator::RunControl control;
    EXPECT_FALSE(control.resume());
    control.pause();
    control.pause(); // already paused: no second lock
    EXPECT_TRUE(control.isPaused());
    EXPECT_TRUE(control.resume());
    EXPECT_FALSE(control.isPaused());
    control.pause();
    control.stop();
    EXPECT_TRUE(control.isPaused()); // stop leaves paused as it was
    EXPECT_TRUE(control.resume());   // no unlock of a released mutex
    control.waitIfPaused();          // halted: never blocks
}

TEST(ApproximatorRunControl, PausedWorkersWaitAndResume)
{
    Approximator::Run run;
    auto main = run.root().asMain(4);
    run.control().pause();
    std::atomic<int> passed{0};
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < 4; ++i) {
        workers.emplace_back([&, i] {
            auto stepper = main->proxy(i).asStepper(10);
            for (int unit = 0; unit < 10; ++unit) {
                stepper->checkPoint();
                ++passed;
                stepper->step(1);
            }
        });
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(passed.load(), 0); // nobody passes a check point while paused
    run.control().resume();
    for (auto &w : workers)
        w.join();
    EXPECT_EQ(passed.load(), 40);
}

TEST(ApproximatorRunControl, StopWhilePausedWakesEveryWorkerWithTheStopError)
{
    Approximator::Run run;
    auto main = run.root().asMain(4);
    Recorder root(run.root());
    run.control().pause();
    std::atomic<int> passed{0};
    std::vector<std::string> errors(4);
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < 4; ++i) {
        workers.emplace_back([&, i] {
            errors[i] = runtimeErrorOf([&] {
                auto stepper = main->proxy(i).cast<Approximator::Stepper>(10);
                for (int unit = 0; unit < 10; ++unit) {
                    stepper->checkPoint();
                    ++passed;
                    stepper->step(1);
                }
            });
        });
    }
    std::this_thread::sleep_for(100ms);
    run.control().stop();
    for (auto &w : workers)
        w.join();
    EXPECT_EQ(passed.load(), 0);
    for (const std::string &e : errors)
        EXPECT_EQ(e, kStopped);
    EXPECT_EQ(root.count(), 0u); // halted steppers complete silently
}

TEST(ApproximatorRunControl, StopNeverThrowsInsideOpenMpRegions)
{
    Approximator::Run run;
    run.control().stop();
    for (int threads : {1, 4}) {
        std::atomic<int> thrown{0};
#pragma omp parallel num_threads(threads)
        {
            try {
                run.root().checkPoint();
            } catch (...) {
                ++thrown;
            }
        }
        EXPECT_EQ(thrown.load(), 0) << threads << " thread(s)";
    }
    // The stop is thrown at the next check point outside the region.
    EXPECT_EQ(runtimeErrorOf([&] { run.root().checkPoint(); }), kStopped);
}

TEST(ApproximatorRunControl, StopPropagatesOutOfTbbLoops)
{
    Approximator::Run run;
    auto stepper = run.root().asStepper(1000);
    std::atomic<int> units{0};
    const std::string error = runtimeErrorOf([&] {
        // The unit that stops checks right after, so a throw does not hang on
        // scheduling (other workers may have passed every check point by then).
        tbb::parallel_for(0, 1000, [&](int i) {
            if (i == 10)
                run.control().stop();
            stepper->checkPoint();
            ++units;
        });
    });
    EXPECT_EQ(error, kStopped);
    EXPECT_LT(units.load(), 1000);
}

// --- Concurrency of reports

TEST(ApproximatorConcurrency, ConcurrentPhaseSteppersEndExactlyComplete)
{
    constexpr std::size_t kPhases = 8;
    constexpr std::size_t kUnits = 2000;
    Approximator::Run run;
    Recorder root(run.root());
    auto main = run.root().asMain(kPhases);
    std::vector<std::thread> workers;
    for (std::size_t phase = 0; phase < kPhases; ++phase) {
        workers.emplace_back([&main, phase] {
            auto stepper = main->proxy(phase).cast<Approximator::Stepper>(kUnits);
            for (std::size_t unit = 0; unit < kUnits; ++unit) {
                stepper->checkPoint();
                stepper->step(1);
            }
        });
    }
    for (auto &w : workers)
        w.join();
    for (const Progress &p : root.reports()) {
        EXPECT_GE(p.fraction, 0.0);
        EXPECT_LE(p.fraction, 1.0);
    }
    EXPECT_DOUBLE_EQ(root.last().fraction, 1.0);
    EXPECT_EQ(root.last().remaining, 0ms);
}

TEST(ApproximatorConcurrency, OneStepperSteppedFromOpenMpThreadsCountsEveryUnit)
{
    Approximator::Run run;
    Recorder root(run.root());
    auto stepper = run.root().asStepper(100000);
#pragma omp parallel for num_threads(4)
    for (int i = 0; i < 100000; ++i) {
        stepper->checkPoint();
        stepper->step(1);
    }
    EXPECT_EQ(stepper->done(), 100000u);
    EXPECT_EQ(root.last().fraction, 1.0);
}

TEST(ApproximatorConcurrency, QueuedReportsReachAnotherThread)
{
    Approximator::Run run;
    EXPECT_NE(QMetaType::type("std::chrono::milliseconds"), 0); // registered by the first node
    QObject receiver; // lives in this (the GUI) thread
    std::vector<double> fractions;
    QObject::connect(&run.root(), &Approximator::Base::progressChanged, &receiver,
                     [&](double fraction, milliseconds, milliseconds) { fractions.push_back(fraction); },
                     Qt::QueuedConnection);
    std::thread worker([&] {
        auto stepper = run.root().cast<Approximator::Stepper>(2);
        stepper->step(2);
    });
    worker.join();
    EXPECT_TRUE(fractions.empty()); // not delivered before the event loop runs
    QCoreApplication::processEvents();
    ASSERT_FALSE(fractions.empty());
    EXPECT_EQ(fractions.back(), 1.0);
}
