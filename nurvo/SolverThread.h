#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// One long-lived thread that runs jobs one after the other, so that the
// OpenMP team of the CPU solver is made once and kept between views while the
// caller's thread pool does other work.
class SolverThread
{
public:
    // threads caps the OpenMP threads of the jobs (0: OpenMP's default).
    explicit SolverThread(int threads);
    ~SolverThread();
    SolverThread(const SolverThread &) = delete;
    SolverThread &operator=(const SolverThread &) = delete;

    // Runs job on the thread and waits for it; rethrows what it threw. One
    // caller at a time.
    void run(const std::function<void()> &job);

private:
    void loop(int threads);

    std::mutex mMutex;
    std::condition_variable mChanged;
    const std::function<void()> *mJob = nullptr;
    bool mDone = false;
    bool mQuit = false;
    std::exception_ptr mError;
    std::thread mThread;
};
