#include "align/BundleAdjustmentCallbacks.h"
#include "align/MvgProgressAdapters.h"

#include "core/Approximator.h"

#include <ceres/ceres.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using HolmvarenIfaceMvgCommon::ProgressResetter;
using HolmvarenIfacesBACallbacks::CallbackResult;
using HolmvarenIfacesBACallbacks::CancelOnlyCallback;
using HolmvarenIfacesBACallbacks::IterationStepperCallback;
using namespace std::chrono_literals;

namespace {

// A progress object whose cancellation is set by the test.
class FlagProgress : public mvg::system::C_Progress
{
public:
    bool isCanceled() const override { return canceled.load(); }
    std::atomic<bool> canceled{false};
};

// Minimises (x - 10)^2 from 0 with at most `iterations` steps on a function
// that keeps the solver busy for many iterations.
struct SlowCost
{
    template <typename T>
    bool operator()(const T *x, T *residual) const
    {
        residual[0] = T(10.0) - x[0];
        residual[1] = T(1e-3) * x[0] * x[0] - T(1.0);
        return true;
    }
};

ceres::Solver::Summary solveWith(ceres::IterationCallback *callback, int iterations)
{
    double x = 0.0;
    ceres::Problem problem;
    problem.AddResidualBlock(new ceres::AutoDiffCostFunction<SlowCost, 2, 1>(new SlowCost), nullptr, &x);
    ceres::Solver::Options options;
    options.max_num_iterations = iterations;
    options.function_tolerance = 0.0;
    options.gradient_tolerance = 0.0;
    options.parameter_tolerance = 0.0;
    options.initial_trust_region_radius = 1e-4;
    options.max_trust_region_radius = 1e-4;
    options.callbacks.push_back(callback);
    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);
    return summary;
}

// Pauses the run and calls afterIteration on a solver thread: it must wait
// until the run is stopped and then abort.
void expectWaitWhilePausedThenAbort(Approximator::Run &run, const std::function<CallbackResult()> &afterIteration)
{
    run.control().pause();
    std::atomic<bool> returned{false};
    std::thread solver([&] {
        EXPECT_EQ(afterIteration(), CallbackResult::Abort);
        returned = true;
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(returned.load());
    run.control().stop();
    solver.join();
    EXPECT_TRUE(returned.load());
}

} // namespace

TEST(BundleAdjustmentCallbacks, CancelOnlyAbortsOnlyWhenCanceled)
{
    FlagProgress progress;
    CancelOnlyCallback callback(&progress);
    const auto free = solveWith(callback.iterationCallback(), 20);
    EXPECT_NE(free.termination_type, ceres::USER_FAILURE);
    EXPECT_EQ(free.iterations.size(), 21u); // runs to its own end
    progress.canceled = true;
    EXPECT_EQ(callback.afterIteration(), CallbackResult::Abort);
    const auto aborted = solveWith(callback.iterationCallback(), 20);
    EXPECT_EQ(aborted.termination_type, ceres::USER_FAILURE);
}

TEST(BundleAdjustmentCallbacks, CancelOnlyWaitsInsideTheResetterWhilePaused)
{
    Approximator::Run run;
    auto stepper = run.root().asStepper(10);
    ProgressResetter resetter(*stepper, {});
    CancelOnlyCallback callback(&resetter);
    EXPECT_EQ(callback.afterIteration(), CallbackResult::Continue);
    expectWaitWhilePausedThenAbort(run, [&] { return callback.afterIteration(); });
}

TEST(BundleAdjustmentCallbacks, IterationStepperStepsCapsAndAbortsOnStop)
{
    {
        SCOPED_TRACE("more iterations than steps");
        Approximator::Run run;
        auto stepper = run.root().asStepper(5);
        IterationStepperCallback callback(stepper.get());
        const auto summary = solveWith(callback.iterationCallback(), 20);
        EXPECT_NE(summary.termination_type, ceres::USER_FAILURE);
        EXPECT_EQ(stepper->done(), 5u);
    }
    {
        SCOPED_TRACE("paused, then stopped while waiting: abort without a step");
        Approximator::Run run;
        auto stepper = run.root().asStepper(50);
        IterationStepperCallback callback(stepper.get());
        EXPECT_EQ(callback.afterIteration(), CallbackResult::Continue);
        expectWaitWhilePausedThenAbort(run, [&] { return callback.afterIteration(); });
        EXPECT_EQ(stepper->done(), 1u);
        EXPECT_EQ(solveWith(callback.iterationCallback(), 20).termination_type, ceres::USER_FAILURE);
    }
    {
        SCOPED_TRACE("paused and halted at once: no wait");
        Approximator::Run run;
        auto stepper = run.root().asStepper(50);
        IterationStepperCallback callback(stepper.get());
        run.control().pause();
        run.control().stop();
        EXPECT_EQ(callback.afterIteration(), CallbackResult::Abort);
        EXPECT_EQ(stepper->done(), 0u);
    }
}
