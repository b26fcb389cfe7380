#include "nurvo/ConsoleProgress.h"

#include <iostream>

void ConsoleProgress::increment(std::int32_t steps)
{
    AbstractProgress::increment(steps);
    std::cout << "Progress: " << current() << "/" << total() << std::endl;
}

void ConsoleProgress::setTotal(std::int32_t newTotal)
{
    const std::int32_t old = total();
    AbstractProgress::setTotal(newTotal);
    if (newTotal != old)
        increment(0);
}
