#include "io/formats/FormatProgress.h"

#include "core/Approximator.h"
#include "model/LoadSaveFormat.h"

#include <exception>

FormatProgress::FormatProgress(Approximator::Proxy *proxy, std::size_t total)
{
    if (proxy)
        mStepper = proxy->asStepper(total);
}

FormatProgress::FormatProgress(const LoadSaveOptions &options, std::size_t total)
    : FormatProgress(options.progress, total)
{
}

FormatProgress::~FormatProgress()
{
    if (mStepper && mPending > 0 && std::uncaught_exceptions() == 0)
        mStepper->step(mPending);
}

void FormatProgress::units(std::size_t n)
{
    mPending += n;
    report();
}

void FormatProgress::report()
{
    if (mStepper) {
        mStepper->checkPoint();
        mStepper->step(mPending);
    }
    mPending = 0;
    mThreshold = Batch;
}
