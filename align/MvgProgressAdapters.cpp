#include "align/MvgProgressAdapters.h"

#include "core/Approximator.h"

#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace HolmvarenIfaceMvgCommon {

// --- ProgressStepperR

ProgressStepperR::ProgressStepperR(Approximator::Proxy *proxy) : mProxy(proxy) {}

ProgressStepperR::~ProgressStepperR() = default;

void ProgressStepperR::restart(std::uint64_t expectedCount, const std::string &)
{
    mProxy->checkPoint();
    if (!mStepper)
        mStepper = mProxy->asStepper(expectedCount);
}

void ProgressStepperR::tick()
{
    mProxy->checkPoint();
    if (mStepper)
        mStepper->step(1);
}

// --- ProgressResetter

namespace {

// Clears the busy flag on every way out of a tic.
class BusyRelease
{
public:
    explicit BusyRelease(std::atomic_flag &flag) : mFlag(flag) {}
    ~BusyRelease() { mFlag.clear(); }
    BusyRelease(const BusyRelease &) = delete;
    BusyRelease &operator=(const BusyRelease &) = delete;

private:
    std::atomic_flag &mFlag;
};

// Boundaries of the weighted ranges on a stepper of total steps. A negative
// weight would move a boundary back: boundaries are kept in [previous, total].
std::vector<std::uint64_t> rangeBoundaries(const std::vector<double> &weights, std::uint64_t total)
{
    const double sum = std::accumulate(weights.begin(), weights.end(), 0.0);
    if (weights.empty() || !(sum > 0.0) || !std::isfinite(sum))
        return {};
    std::vector<std::uint64_t> boundaries{0};
    for (const double weight : weights) {
        const double previous = double(boundaries.back());
        const double next = std::clamp(previous + weight / sum * double(total) + 0.5, previous, double(total));
        boundaries.push_back(std::uint64_t(next));
    }
    boundaries.back() = total;
    return boundaries;
}

} // namespace

ProgressResetter::ProgressResetter(Approximator::Stepper &stepper, const std::vector<double> &weights)
    : mStepper(stepper), mBoundaries(rangeBoundaries(weights, stepper.total()))
{
}

ProgressResetter::~ProgressResetter()
{
    try {
        if (mBoundaries.empty()) {
            mStepper.step(1);
            return;
        }
        const std::size_t phases = mBoundaries.size() - 1;
        if (mPhaseIndex + 1 != phases)
            qDebug("ProgressResetter: only %zu of %zu phases were entered", mPhaseIndex + 1, phases);
        advanceTo(mBoundaries[std::min(mPhaseIndex + 1, phases)]);
    } catch (...) {
        // A receiver of the progress report must not take the destructor down.
    }
}

void ProgressResetter::restart(std::uint64_t expectedCount, const std::string &message)
{
    C_Progress::restart(expectedCount, message);
    mStepper.checkPoint();
    if (mFirstRestartPending) {
        mFirstRestartPending = false;
        if (!mBoundaries.empty()) {
            mPhaseExpectedCount = expectedCount;
            mPhaseBegin = mBoundaries[0];
            mPhaseEnd = mBoundaries[1];
        } else {
            mPhaseExpectedCount = 0;
        }
        return;
    }
    if (mBoundaries.empty()) {
        mStepper.step(1);
        ++mPhaseIndex;
        mPhaseExpectedCount = 0;
        return;
    }
    const std::size_t phases = mBoundaries.size() - 1;
    if (mPhaseIndex + 1 < phases) {
        advanceTo(mBoundaries[mPhaseIndex + 1]);
        ++mPhaseIndex;
        mPhaseExpectedCount = expectedCount;
        mPhaseBegin = mBoundaries[mPhaseIndex];
        mPhaseEnd = mBoundaries[mPhaseIndex + 1];
    } else {
        qWarning("ProgressResetter: restart() past the last phase (%zu/%zu) - the phase model is out of sync "
                 "with openMVG",
                 mPhaseIndex + 1, phases);
        mPhaseExpectedCount = expectedCount;
    }
}

bool ProgressResetter::isCanceled() const
{
    Approximator::RunControl &control = mStepper.runControl();
    control.waitIfPaused();
    return control.isHalted();
}

void ProgressResetter::tick()
{
    Approximator::RunControl &control = mStepper.runControl();
    control.waitIfPaused();
    if (mBusy.test_and_set())
        return;
    BusyRelease release(mBusy);
    const std::uint64_t expected = mPhaseExpectedCount;
    if (control.isHalted() || mBoundaries.empty() || expected == 0)
        return;
    const std::uint64_t begin = mPhaseBegin;
    const std::uint64_t end = mPhaseEnd;
    if (end <= begin)
        return;
    const std::uint64_t target = std::min(begin + count() * (end - begin) / expected, end - 1);
    advanceTo(target);
}

void ProgressResetter::advanceTo(std::uint64_t target)
{
    const std::uint64_t done = mStepper.done();
    if (done < target)
        mStepper.step(std::size_t(target - done));
}

} // namespace HolmvarenIfaceMvgCommon
