#pragma once

#include <atomic>
#include <cstdint>

// Progress and cancellation of one library operation. The library takes a
// pointer (may be null) and never owns it; it calls increment and checkCancel
// from worker threads, so the counters are atomic.
class AbstractProgress
{
public:
    // Starts with the base setTotal(total) (never an override); throws
    // std::logic_error for a negative total.
    explicit AbstractProgress(std::int32_t total = 0);
    virtual ~AbstractProgress() = default;
    AbstractProgress(const AbstractProgress &) = delete;
    AbstractProgress &operator=(const AbstractProgress &) = delete;

    // Advances current by steps, saturating at total; throws std::logic_error
    // "Invalid step incremet" for a negative count. Overrides call it first.
    virtual void increment(std::int32_t steps);
    // Starts a phase: current 0, then total; throws std::logic_error "Invalid
    // total steps'" for a negative total. Overrides call it first.
    virtual void setTotal(std::int32_t total);
    // The cancellation point: may block while paused and throws to stop. Empty here.
    virtual void checkCancel();
    // Returns whether the operation has been stopped, for work that cannot
    // throw where it stands (OpenMP regions); false here.
    virtual bool isCancelled() const;

    std::int32_t current() const { return mCurrent.load(); }
    std::int32_t total() const { return mTotal.load(); }
    // Returns current / total, 0 while total is 0.
    float progress() const;

private:
    std::atomic<std::int32_t> mTotal{0};
    std::atomic<std::int32_t> mCurrent{0};
};
