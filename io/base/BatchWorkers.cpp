#include "io/base/BatchWorkers.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace HolmvarenAvro {

BatchWorkers::BatchWorkers(std::size_t threads)
    : mThreads(threads != 0 ? threads : std::min(7u, std::max(1u, std::thread::hardware_concurrency()) - 1))
{
}

BatchWorkers::~BatchWorkers()
{
    try {
        wait();
    } catch (...) {
    }
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mQuit = true;
    }
    mStarted.notify_all();
    for (std::thread &worker : mWorkers)
        worker.join();
}

void BatchWorkers::start(std::size_t count, std::size_t grain, Work work)
{
    if (mBusy)
        throw std::logic_error("BatchWorkers::start: the batch before was not waited for");
    grain = std::max<std::size_t>(grain, 1);
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mWork = std::move(work);
        mCount = count;
        mGrain = grain;
        mNext = 0;
        mFailure = nullptr;
    }
    mBusy = true;
    if (count <= grain)
        return;
    // Threads cost their start-up once: a stream starts them with its first shared batch.
    if (mWorkers.empty()) {
        for (std::size_t i = 0; i < mThreads; ++i)
            mWorkers.emplace_back([this] { workerLoop(); });
    }
    mStarted.notify_all();
}

void BatchWorkers::wait()
{
    if (!mBusy)
        return;
    mBusy = false;
    std::unique_lock<std::mutex> lock(mMutex);
    runAvailable(lock);
    mFinished.wait(lock, [this] { return mRunning == 0; });
    mWork = nullptr;
    if (mFailure)
        std::rethrow_exception(std::exchange(mFailure, nullptr));
}

void BatchWorkers::workerLoop()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mStarted.wait(lock, [this] { return mQuit || mNext < mCount; });
        if (mQuit)
            return;
        runAvailable(lock);
    }
}

void BatchWorkers::runAvailable(std::unique_lock<std::mutex> &lock)
{
    while (mNext < mCount) {
        const std::size_t first = mNext;
        mNext = std::min(mCount, first + mGrain);
        const std::size_t end = mNext;
        ++mRunning;
        lock.unlock();
        std::exception_ptr failure;
        try {
            mWork(first, end);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !mFailure) {
            mFailure = failure;
            mNext = mCount; // the runs no one took are dropped
        }
        if (--mRunning == 0 && mNext == mCount)
            mFinished.notify_all();
    }
}

} // namespace HolmvarenAvro
