#pragma once

#include "nurvo/AbstractProgress.h"

// Prints "Progress: current/total" on standard output at every increment and
// at every change of the total.
class ConsoleProgress : public AbstractProgress
{
public:
    using AbstractProgress::AbstractProgress;

    void increment(std::int32_t steps) override;
    void setTotal(std::int32_t total) override;
};
