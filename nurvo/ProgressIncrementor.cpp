#include "nurvo/ProgressIncrementor.h"

#include "nurvo/AbstractProgress.h"

#include <stdexcept>

ProgressIncrementor::ProgressIncrementor(AbstractProgress *progress_, std::int32_t steps_)
    : progress(progress_), steps(steps_)
{
    // Checked here so that the destructor's increment cannot throw.
    if (steps < 0)
        throw std::logic_error("Invalid step incremet");
    if (progress)
        progress->checkCancel();
}

ProgressIncrementor::~ProgressIncrementor()
{
    if (progress)
        progress->increment(steps);
}
