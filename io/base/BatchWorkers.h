#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace HolmvarenAvro {

// Worker threads that run one batch of independent items at a time while
// their owner goes on with other work: start hands out a batch, wait helps
// with what is left and returns once every item is done. The threads are
// started with the first batch large enough to share and live as long as
// the object. Owned and called by one thread; work runs on any thread.
class BatchWorkers
{
public:
    // Runs items [first, end) of the current batch.
    using Work = std::function<void(std::size_t first, std::size_t end)>;

    // Up to threads workers beside the owner's thread (0: by the cores, at most 7).
    explicit BatchWorkers(std::size_t threads = 0);
    // Waits for the current batch (its failure is dropped) and joins the workers.
    ~BatchWorkers();

    BatchWorkers(const BatchWorkers &) = delete;
    BatchWorkers &operator=(const BatchWorkers &) = delete;

    // Hands out items 0 to count - 1 in runs of at most grain items; returns
    // at once. The batch before must have been waited for. A batch of fewer
    // than two runs is left to wait.
    void start(std::size_t count, std::size_t grain, Work work);
    // Runs what no worker took yet and returns once the batch is done;
    // rethrows the first exception that work threw. Does nothing without a batch.
    void wait();
    // Returns true while a started batch was not yet waited for.
    bool busy() const { return mBusy; }

private:
    void workerLoop();
    // Runs runs of the current batch until none is left; mutex held on entry and exit.
    void runAvailable(std::unique_lock<std::mutex> &lock);

    std::size_t mThreads;
    std::vector<std::thread> mWorkers;
    std::mutex mMutex;
    std::condition_variable mStarted;
    std::condition_variable mFinished;
    // The current batch; guarded by mMutex.
    Work mWork;
    std::size_t mCount = 0;
    std::size_t mGrain = 1;
    std::size_t mNext = 0;     // the first item no one took
    std::size_t mRunning = 0;  // runs being worked on
    bool mQuit = false;
    std::exception_ptr mFailure;
    bool mBusy = false; // owner's thread only
};

} // namespace HolmvarenAvro
