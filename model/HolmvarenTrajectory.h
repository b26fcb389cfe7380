#pragma once

#include "core/HolmvarenRenderedObject.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QObject>

#include <Eigen/Core>

// A sensor's path over time: timed positions in project coordinates. Times
// are absolute (adjusted GPS time: GPS seconds minus 10^9) or, when
// timeIsRelative, seconds of the GPS week (0 to 604800). The point-list
// operations keep the points in ascending time; the record reader keeps the
// file's order.
class HolmvarenTrajectory : public QObject, public HolmvarenRenderedObject
{
    Q_OBJECT
    Q_INTERFACES(HolmvarenRenderedObject)

public:
    using Ptr = std::shared_ptr<HolmvarenTrajectory>;
    // (first time, last time).
    using TimeRange = std::pair<double, double>;

    struct Point
    {
        // Seconds, absolute or of the GPS week as the trajectory's flag says.
        double time = 0.0;
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
    };

    static constexpr double SecondsPerWeek = 604800.0;

    HolmvarenTrajectory();
    ~HolmvarenTrajectory() override;

    // Direct access for the record reader and importers; emits nothing.
    std::vector<Point> &points() { return mPoints; }
    const std::vector<Point> &points() const { return mPoints; }
    bool timeIsRelative() const { return mTimeIsRelative; }

    // Appends points and sorts all by ascending time (stable); emits
    // modelChanged and renderChanged.
    void addPoints(const std::vector<Point> &points);
    // Emits modelChanged and renderChanged.
    void clearPoints();
    // Emits modelChanged only when the flag changes.
    void setTimeIsRelative(bool relative);
    // For the record reader: sets the flag without a signal.
    void setTimeIsRelativeValue(bool relative) { mTimeIsRelative = relative; }
    // First and last point's times; absent without points. Correct only while sorted.
    std::optional<TimeRange> timeRange() const;
    // The time range in the other base when asked: to week seconds, a range
    // crossing a week boundary ends after 604800; to absolute, the week is
    // the one holding absoluteReference (an adjusted GPS time).
    std::optional<TimeRange> timeRangeInBase(bool relative, double absoluteReference) const;
    // Applies m to every position unless it is numerically the identity; emits modelChanged.
    void transform(const Eigen::Matrix4d &m);

    // Seconds of the GPS week of an adjusted GPS time.
    static double weekSeconds(double absoluteTime);
    // Adjusted GPS time of the start of the GPS week holding absoluteTime.
    static double weekStart(double absoluteTime);

    // Emits modelChanged(false).
    void notifyNameChanged() override;
    // Emits renderChanged(false).
    void notifyRenderChanged() override;

signals:
    void modelChanged(bool reset_view = false);
    void renderChanged(bool reset_view = false);

private:
    std::vector<Point> mPoints;
    bool mTimeIsRelative = false;
};
