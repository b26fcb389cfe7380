#include "model/GpsTime.h"

#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenTrajectory.h"

#include <cstddef>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

namespace GpsTime {

namespace {

constexpr double Tolerance = 1e-9;
constexpr std::size_t Grain = 65536;

bool inWindow(double t, double t0, double t1, double shift)
{
    return t >= t0 + shift - Tolerance && t <= t1 + shift + Tolerance;
}

} // namespace

OverlapResult computeOverlapStatus(const HolmvarenPointCloud &cloud, const HolmvarenTrajectory &trajectory)
{
    OverlapResult result;
    result.cloudTimeRelative = cloud.isGpsTimeRelative();

    const auto cloudRange = cloud.gpsTimeRange();
    if (!cloudRange)
        return result;
    const auto range = trajectory.timeRangeInBase(result.cloudTimeRelative, cloudRange->first);
    if (!range)
        return result;

    const double t0 = range->first;
    const double t1 = range->second;
    // Absolute times never wrap, so only week-relative clouds look a week either way.
    const bool shifted = result.cloudTimeRelative;
    const double week = HolmvarenTrajectory::SecondsPerWeek;
    const std::vector<double> &times = cloud.gpsTimes();

    const std::size_t inside = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, times.size(), Grain), std::size_t(0),
        [&](const tbb::blocked_range<std::size_t> &r, std::size_t count) {
            for (std::size_t i = r.begin(); i != r.end(); ++i) {
                const double t = times[i];
                if (inWindow(t, t0, t1, 0.0)
                    || (shifted && (inWindow(t, t0, t1, -week) || inWindow(t, t0, t1, week))))
                    ++count;
            }
            return count;
        },
        [](std::size_t a, std::size_t b) { return a + b; });

    if (inside == 0) {
        result.status = NoOverlap;
    } else if (inside == times.size()) {
        result.status = FullOverlap;
    } else {
        result.status = PartialOverlap;
        result.percent = double(inside) * 100.0 / double(times.size());
    }
    return result;
}

} // namespace GpsTime
