#pragma once

#include <cstdint>

class AbstractProgress;

// Counts one unit of work: the constructor calls checkCancel (which may throw,
// and then nothing is counted); the destructor increments by steps, also when
// the unit is left by an exception. A null progress makes it do nothing.
class ProgressIncrementor
{
public:
    // Throws std::logic_error for a negative step count.
    ProgressIncrementor(AbstractProgress *progress, std::int32_t steps);
    virtual ~ProgressIncrementor();
    ProgressIncrementor(const ProgressIncrementor &) = delete;
    ProgressIncrementor &operator=(const ProgressIncrementor &) = delete;

private:
    AbstractProgress *progress;
    std::int32_t steps;
};
