#include "camera/mvg/system/Timer.h"

namespace mvg::system {

Timer::Timer()
    : mStart(std::chrono::steady_clock::now())
{
}

void Timer::reset()
{
    mStart = std::chrono::steady_clock::now();
}

double Timer::elapsed() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
}

double Timer::elapsedMs() const
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - mStart).count();
}

} // namespace mvg::system
