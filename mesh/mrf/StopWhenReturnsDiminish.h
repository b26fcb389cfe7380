#pragma once

#include "mesh/mrf/Graph.h"

#include <cmath>
#include <vector>

namespace mrf {

// Stops when the energy fell by less than improv_threshold (a fraction of the
// older energy) over the last iteration_span sweeps.
template <typename COSTTYPE, unsigned int SIMDWIDTH>
class StopWhenReturnsDiminish
{
public:
    StopWhenReturnsDiminish(luint_t iteration_span, double improv_threshold)
        : mSpan(iteration_span), mThreshold(improv_threshold)
    {
    }

    // history: the energy before the first sweep, then after every sweep.
    bool check_termination(const std::vector<double> &history) const
    {
        if (mSpan == 0 || history.size() <= mSpan)
            return false;
        const double before = history[history.size() - 1 - mSpan];
        const double now = history.back();
        if (before == 0.0)
            return true;
        return (before - now) / std::abs(before) < mThreshold;
    }

    luint_t iteration_span() const { return mSpan; }
    double improv_threshold() const { return mThreshold; }

private:
    luint_t mSpan;
    double mThreshold;
};

} // namespace mrf
