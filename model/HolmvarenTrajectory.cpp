#include "model/HolmvarenTrajectory.h"

#include "core/TimeStamp.h"

#include <algorithm>
#include <cmath>

namespace {

// Standard GPS seconds of an adjusted GPS time.
double standardGps(double absoluteTime)
{
    return TimeStamp{absoluteTime, TimeStamp::AdjustedStandardGps}.convertTo(TimeStamp::StandardGps);
}

} // namespace

HolmvarenTrajectory::HolmvarenTrajectory() = default;

HolmvarenTrajectory::~HolmvarenTrajectory() = default;

void HolmvarenTrajectory::addPoints(const std::vector<Point> &points)
{
    mPoints.insert(mPoints.end(), points.begin(), points.end());
    std::stable_sort(mPoints.begin(), mPoints.end(), [](const Point &a, const Point &b) { return a.time < b.time; });
    Q_EMIT modelChanged(false);
    Q_EMIT renderChanged(false);
}

void HolmvarenTrajectory::clearPoints()
{
    mPoints.clear();
    Q_EMIT modelChanged(false);
    Q_EMIT renderChanged(false);
}

void HolmvarenTrajectory::setTimeIsRelative(bool relative)
{
    if (mTimeIsRelative == relative)
        return;
    mTimeIsRelative = relative;
    Q_EMIT modelChanged(false);
}

std::optional<HolmvarenTrajectory::TimeRange> HolmvarenTrajectory::timeRange() const
{
    if (mPoints.empty())
        return std::nullopt;
    return TimeRange(mPoints.front().time, mPoints.back().time);
}

std::optional<HolmvarenTrajectory::TimeRange> HolmvarenTrajectory::timeRangeInBase(bool relative,
                                                                                   double absoluteReference) const
{
    std::optional<TimeRange> range = timeRange();
    if (!range || relative == mTimeIsRelative)
        return range;
    if (relative) {
        range->first = weekSeconds(range->first);
        range->second = weekSeconds(range->second);
        if (range->first > range->second)
            range->second += SecondsPerWeek;
    } else {
        const double start = weekStart(absoluteReference);
        range->first += start;
        range->second += start;
    }
    return range;
}

void HolmvarenTrajectory::transform(const Eigen::Matrix4d &m)
{
    if (!m.isIdentity()) {
        for (Point &p : mPoints) {
            const Eigen::Vector4d moved = m * Eigen::Vector4d(p.x, p.y, p.z, 1.0);
            p.x = moved.x();
            p.y = moved.y();
            p.z = moved.z();
        }
    }
    Q_EMIT modelChanged(false);
}

double HolmvarenTrajectory::weekSeconds(double absoluteTime)
{
    const double seconds = std::fmod(standardGps(absoluteTime), SecondsPerWeek);
    return seconds < 0.0 ? seconds + SecondsPerWeek : seconds;
}

double HolmvarenTrajectory::weekStart(double absoluteTime)
{
    const double week = std::floor(standardGps(absoluteTime) / SecondsPerWeek) * SecondsPerWeek;
    return TimeStamp{week, TimeStamp::StandardGps}.convertTo(TimeStamp::AdjustedStandardGps);
}

void HolmvarenTrajectory::notifyNameChanged()
{
    Q_EMIT modelChanged(false);
}

void HolmvarenTrajectory::notifyRenderChanged()
{
    Q_EMIT renderChanged(false);
}
