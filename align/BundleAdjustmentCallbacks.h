#pragma once

#include <memory>

namespace ceres {
class IterationCallback;
}
namespace mvg::system {
class C_Progress;
}
namespace Approximator {
class Stepper;
}

// Iteration callbacks of the orientation adjustments: the one point where a
// running Ceres solve learns of a pause or a stop. Each object owns the Ceres
// callback that it hands to Bundle_Adjustment_Ceres::iterationCallback, so
// Ceres stays out of this header. Ceres calls it on the solving thread after
// every iteration; it never throws.
namespace HolmvarenIfacesBACallbacks {

// What the solver does after an iteration (Ceres' SOLVER_CONTINUE and SOLVER_ABORT).
enum class CallbackResult
{
    Continue = 0,
    Abort = 1
};

// Aborts the solve once the progress object reports a cancellation; pausing,
// when the progress object implements it, happens inside its isCanceled.
class CancelOnlyCallback
{
public:
    // progress is not owned and must outlive every solve that uses the callback.
    explicit CancelOnlyCallback(mvg::system::C_Progress *progress);
    ~CancelOnlyCallback();
    CancelOnlyCallback(const CancelOnlyCallback &) = delete;
    CancelOnlyCallback &operator=(const CancelOnlyCallback &) = delete;

    // The decision after one iteration.
    CallbackResult afterIteration() const;
    // The Ceres callback (owned by this object) that asks afterIteration.
    ceres::IterationCallback *iterationCallback() const;

private:
    class Adapter;
    mvg::system::C_Progress *mProgress;
    std::unique_ptr<Adapter> mAdapter;
};

// Steps the stepper by one per iteration (the stepper caps at its total);
// blocks while the run is paused and aborts once it is halted, without a step.
class IterationStepperCallback
{
public:
    // stepper is not owned and must outlive every solve that uses the callback.
    explicit IterationStepperCallback(Approximator::Stepper *stepper);
    ~IterationStepperCallback();
    IterationStepperCallback(const IterationStepperCallback &) = delete;
    IterationStepperCallback &operator=(const IterationStepperCallback &) = delete;

    CallbackResult afterIteration() const;
    ceres::IterationCallback *iterationCallback() const;

private:
    class Adapter;
    Approximator::Stepper *mStepper;
    std::unique_ptr<Adapter> mAdapter;
};

} // namespace HolmvarenIfacesBACallbacks
