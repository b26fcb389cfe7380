#include "nurvo/AbstractProgress.h"

#include <algorithm>
#include <stdexcept>

AbstractProgress::AbstractProgress(std::int32_t total)
{
    AbstractProgress::setTotal(total);
}

void AbstractProgress::increment(std::int32_t steps)
{
    if (steps < 0)
        throw std::logic_error("Invalid step incremet");
    std::int32_t current = mCurrent.load();
    std::int32_t next;
    do {
        const std::int64_t sum = std::int64_t(current) + steps;
        next = std::int32_t(std::min<std::int64_t>(sum, mTotal.load()));
    } while (!mCurrent.compare_exchange_weak(current, next));
}

void AbstractProgress::setTotal(std::int32_t total)
{
    if (total < 0)
        throw std::logic_error("Invalid total steps'");
    mCurrent.store(0);
    mTotal.store(total);
}

void AbstractProgress::checkCancel()
{
}

bool AbstractProgress::isCancelled() const
{
    return false;
}

float AbstractProgress::progress() const
{
    const std::int32_t total = mTotal.load();
    return total == 0 ? 0.f : float(mCurrent.load()) / float(total);
}
