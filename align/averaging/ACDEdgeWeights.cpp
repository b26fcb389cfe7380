#include "align/averaging/ACDInternal.h"

#include <algorithm>
#include <cmath>

namespace mvg::sfm::acd {

namespace {

// The element at position n/2 of the ascending values (upper middle); 0 when empty.
double upperMedian(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

void NormalizeEdgeWeights(const ACDOptions &options, std::vector<double> &weights,
                          const std::vector<uint8_t> *noInformation, const std::vector<uint8_t> *producer,
                          EdgeWeightCounters &counters)
{
    if (weights.empty())
        return;
    const bool wide = options.max_edge_weight > 1.0;
    const double wMax = wide ? options.max_edge_weight : 1.0;
    const double wMin = wide ? 1.0 / options.max_edge_weight : 1.0;

    const auto flagged = [&](std::size_t e) { return noInformation && (*noInformation)[e] != 0; };
    const auto usable = [&](std::size_t e) {
        const double x = weights[e];
        return std::isfinite(x) && x > 1e-6 && !flagged(e);
    };
    std::vector<double> all, p0, p1;
    for (std::size_t e = 0; e < weights.size(); ++e) {
        if (!usable(e))
            continue;
        all.push_back(weights[e]);
        if (producer)
            ((*producer)[e] ? p1 : p0).push_back(weights[e]);
    }
    const double medianAll = upperMedian(all);
    const double median0 = producer ? upperMedian(p0) : 0.0;
    const double median1 = producer ? upperMedian(p1) : 0.0;

    for (std::size_t e = 0; e < weights.size(); ++e) {
        const double x = weights[e];
        if (!std::isfinite(x) || x <= 1e-6) {
            ++counters.rawUnusable;
            weights[e] = wMin;
            continue;
        }
        if (flagged(e)) {
            ++counters.noInformation;
            weights[e] = wMin;
            continue;
        }
        const double g = producer ? ((*producer)[e] ? median1 : median0) : medianAll;
        const double y = x / g;
        if (y <= 1e-6) {
            if (wMin <= 1e-6) {
                weights[e] = 1e-6;
            } else {
                weights[e] = wMin;
                ++counters.lowerClamp;
            }
            continue;
        }
        if (y > wMax) {
            weights[e] = wMax;
            ++counters.upperClamp;
        } else if (y < wMin) {
            weights[e] = wMin;
            ++counters.lowerClamp;
        } else {
            weights[e] = y;
        }
    }
}

} // namespace mvg::sfm::acd
