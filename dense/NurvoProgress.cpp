#include "dense/NurvoProgress.h"

#include "core/Approximator.h"

NurvoProgress::NurvoProgress(Approximator::Proxy *proxy_) : AbstractProgress(0), proxy(proxy_)
{
    checkCancel();
}

NurvoProgress::~NurvoProgress() = default;

void NurvoProgress::increment(std::int32_t steps)
{
    AbstractProgress::increment(steps);
    std::shared_ptr<Approximator::Stepper> current;
    {
        std::lock_guard<std::mutex> lock(mStepperMutex);
        current = stepper;
    }
    if (current)
        current->step(static_cast<std::size_t>(steps));
}

void NurvoProgress::setTotal(std::int32_t total)
{
    AbstractProgress::setTotal(total);
    if (total > 0) {
        std::lock_guard<std::mutex> lock(mStepperMutex);
        if (!stepper)
            stepper = proxy->asStepper(static_cast<std::size_t>(total));
    }
    checkCancel();
}

void NurvoProgress::checkCancel()
{
    proxy->checkPoint();
}

bool NurvoProgress::isCancelled() const
{
    return proxy->runControl().isHalted();
}
