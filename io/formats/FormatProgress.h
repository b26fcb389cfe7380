#pragma once

#include <cstddef>
#include <memory>

struct LoadSaveOptions;

namespace Approximator {
class Proxy;
class Stepper;
} // namespace Approximator

// The stepper of one format call over n units. Units are counted one by one
// but reported (check point, then step) in batches, so a loop over millions
// of points does not pay a lock and a clock reading per point. A null proxy
// gives a counter that reports nothing.
class FormatProgress
{
public:
    static constexpr std::size_t Batch = 4096;

    FormatProgress(Approximator::Proxy *proxy, std::size_t total);
    FormatProgress(const LoadSaveOptions &options, std::size_t total);
    // Reports the units still pending unless an exception is on its way.
    ~FormatProgress();
    FormatProgress(const FormatProgress &) = delete;
    FormatProgress &operator=(const FormatProgress &) = delete;

    // One unit done; at the first unit and then every Batch units: check
    // point (throws when stopped), step.
    void unit()
    {
        if (++mPending >= mThreshold)
            report();
    }
    // n units at once, checked and reported now.
    void units(std::size_t n);
    // Check point and report of the pending units.
    void report();

private:
    std::shared_ptr<Approximator::Stepper> mStepper;
    std::size_t mPending = 0;
    std::size_t mThreshold = 1;
};
