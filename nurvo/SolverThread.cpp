#include "nurvo/SolverThread.h"

#include <omp.h>

SolverThread::SolverThread(int threads) : mThread([this, threads] { loop(threads); }) {}

SolverThread::~SolverThread()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mQuit = true;
    }
    mChanged.notify_all();
    mThread.join();
}

void SolverThread::run(const std::function<void()> &job)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mJob = &job;
    mDone = false;
    mError = nullptr;
    mChanged.notify_all();
    mChanged.wait(lock, [this] { return mDone; });
    mJob = nullptr;
    if (mError)
        std::rethrow_exception(mError);
}

void SolverThread::loop(int threads)
{
    if (threads > 0)
        omp_set_num_threads(threads);
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mChanged.wait(lock, [this] { return mQuit || (mJob && !mDone); });
        if (mQuit)
            return;
        const std::function<void()> *job = mJob;
        lock.unlock();
        std::exception_ptr error;
        try {
            (*job)();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        mError = error;
        mDone = true;
        mChanged.notify_all();
    }
}
