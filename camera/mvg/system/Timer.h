#pragma once

#include <chrono>

namespace mvg::system {

// Wall-clock stopwatch on the steady clock; starts at construction.
class Timer
{
public:
    Timer();
    // Restarts the count from now.
    void reset();
    // Returns the seconds since construction or the last reset.
    double elapsed() const;
    // Returns the milliseconds since construction or the last reset.
    double elapsedMs() const;

private:
    std::chrono::steady_clock::time_point mStart;
};

} // namespace mvg::system
