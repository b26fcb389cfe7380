#include "align/BundleAdjustmentCallbacks.h"

#include "camera/mvg/system/C_Progress.h"
#include "core/Approximator.h"

#include <ceres/iteration_callback.h>

#include <functional>

namespace HolmvarenIfacesBACallbacks {

namespace {

// The Ceres side of a callback: forwards every iteration to its owner.
class ForwardingCallback : public ceres::IterationCallback
{
public:
    explicit ForwardingCallback(std::function<CallbackResult()> decide) : mDecide(std::move(decide)) {}

    ceres::CallbackReturnType operator()(const ceres::IterationSummary &) override
    {
        return mDecide() == CallbackResult::Abort ? ceres::SOLVER_ABORT : ceres::SOLVER_CONTINUE;
    }

private:
    std::function<CallbackResult()> mDecide;
};

} // namespace

class CancelOnlyCallback::Adapter : public ForwardingCallback
{
    using ForwardingCallback::ForwardingCallback;
};

class IterationStepperCallback::Adapter : public ForwardingCallback
{
    using ForwardingCallback::ForwardingCallback;
};

// --- CancelOnlyCallback

CancelOnlyCallback::CancelOnlyCallback(mvg::system::C_Progress *progress)
    : mProgress(progress), mAdapter(std::make_unique<Adapter>([this] { return afterIteration(); }))
{
}

CancelOnlyCallback::~CancelOnlyCallback() = default;

CallbackResult CancelOnlyCallback::afterIteration() const
{
    return mProgress && mProgress->isCanceled() ? CallbackResult::Abort : CallbackResult::Continue;
}

ceres::IterationCallback *CancelOnlyCallback::iterationCallback() const
{
    return mAdapter.get();
}

// --- IterationStepperCallback

IterationStepperCallback::IterationStepperCallback(Approximator::Stepper *stepper)
    : mStepper(stepper), mAdapter(std::make_unique<Adapter>([this] { return afterIteration(); }))
{
}

IterationStepperCallback::~IterationStepperCallback() = default;

CallbackResult IterationStepperCallback::afterIteration() const
{
    if (!mStepper)
        return CallbackResult::Continue;
    Approximator::RunControl &control = mStepper->runControl();
    control.waitIfPaused();
    if (control.isHalted())
        return CallbackResult::Abort;
    mStepper->step(1);
    return CallbackResult::Continue;
}

ceres::IterationCallback *IterationStepperCallback::iterationCallback() const
{
    return mAdapter.get();
}

} // namespace HolmvarenIfacesBACallbacks
