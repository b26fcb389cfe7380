#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

#include <QPainterPath>

namespace Approximator {
class Proxy;
class Stepper;
} // namespace Approximator

// What the runs of RegionObjectExtractor share.
namespace region_extraction {

// The run's progress: one stepper cast from the proxy, stepped under one
// lock. Without a proxy it does nothing and never pauses or stops.
class RunProgress
{
public:
    RunProgress(Approximator::Proxy *proxy, std::size_t total);
    ~RunProgress();
    // Blocks while paused; throws the translated "stopped" once stopped.
    void checkPoint() const;
    void step(std::size_t n);

private:
    std::shared_ptr<Approximator::Stepper> mStepper;
    std::mutex mMutex;
};

// A copy that shares nothing with path, its bounds already cached, so that
// one thread may query it while others query their own copies.
QPainterPath detachedCopy(const QPainterPath &path);

} // namespace region_extraction
