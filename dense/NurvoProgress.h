#pragma once

#include "nurvo/AbstractProgress.h"

#include <memory>
#include <mutex>

namespace Approximator {
class Proxy;
class Stepper;
} // namespace Approximator

// The dense library's progress over one phase of the caller's progress tree.
// Its check blocks while the run is paused and, outside OpenMP regions, throws
// the translated "stopped" once the run is halted. Safe to call from several
// threads at once.
class NurvoProgress : public AbstractProgress
{
public:
    // proxy is not owned and must outlive the adapter. Makes the pause-and-stop
    // check, so constructing an adapter for a stopped run throws.
    explicit NurvoProgress(Approximator::Proxy *proxy);
    ~NurvoProgress() override;

    // The base increment, then the stepper's step (no check).
    void increment(std::int32_t steps) override;
    // The base setTotal; the first positive total takes the proxy's stepper
    // with that many units (later totals change only the base counts). Then
    // the pause-and-stop check.
    void setTotal(std::int32_t total) override;
    void checkCancel() override;
    // Returns whether the run has been halted.
    bool isCancelled() const override;

private:
    Approximator::Proxy *proxy;
    std::mutex mStepperMutex;
    std::shared_ptr<Approximator::Stepper> stepper;
};
