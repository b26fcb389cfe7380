#pragma once

class HolmvarenPointCloud;
class HolmvarenTrajectory;

// How well a laser cloud's GPS times fit a trajectory's time range.
namespace GpsTime {

enum OverlapStatus : int {
    // Every time lies inside.
    FullOverlap = 0,
    // Some times lie inside.
    PartialOverlap = 1,
    // No time lies inside.
    NoOverlap = 2,
    // The cloud has no per-point GPS times, or the trajectory no points.
    NotComputable = 3,
};

struct OverlapResult
{
    OverlapStatus status = NotComputable;
    // Share of the cloud's times inside the range, in percent; set only for PartialOverlap.
    double percent = 100.0;
    // The cloud's GPS-time-relative flag.
    bool cloudTimeRelative = false;
};

// Counts the cloud's GPS times inside the trajectory's time range, taken into
// the cloud's time base. For a cloud with week-relative times the windows
// shifted by one week either way count too, which catches times wrapped across
// the week boundary. Reads both objects; neither may change during the call.
OverlapResult computeOverlapStatus(const HolmvarenPointCloud &cloud, const HolmvarenTrajectory &trajectory);

} // namespace GpsTime
