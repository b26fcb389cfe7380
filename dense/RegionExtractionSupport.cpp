#include "dense/RegionExtractionSupport.h"

#include "core/Approximator.h"

namespace region_extraction {

RunProgress::RunProgress(Approximator::Proxy *proxy, std::size_t total)
{
    if (proxy)
        mStepper = proxy->cast<Approximator::Stepper>(total);
}

RunProgress::~RunProgress() = default;

void RunProgress::checkPoint() const
{
    if (mStepper)
        mStepper->checkPoint();
}

void RunProgress::step(std::size_t n)
{
    if (!mStepper)
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    mStepper->step(n);
}

QPainterPath detachedCopy(const QPainterPath &path)
{
    QPainterPath copy;
    copy.addPath(path);
    copy.setFillRule(path.fillRule());
    copy.controlPointRect();
    copy.boundingRect();
    return copy;
}

} // namespace region_extraction
