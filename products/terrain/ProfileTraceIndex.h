#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <QList>
#include <QPointF>
#include <QVector>

namespace Approximator {
class Proxy;
}

// A 2-D k-d tree over profile points (x station, y height) whose searches
// skip visited points: a visited point counts as infinitely far, so it drops
// out of every search without a rebuild. Coordinates and distances are
// single precision; leaf size 1000. Owned by one tracing run; the searches
// may run from several threads while nobody changes the flags.
class ProfileTraceIndex
{
public:
    // Builds the tree over points.
    explicit ProfileTraceIndex(const QList<QPointF> &points);
    ~ProfileTraceIndex();
    ProfileTraceIndex(const ProfileTraceIndex &) = delete;
    ProfileTraceIndex &operator=(const ProfileTraceIndex &) = delete;

    // Clears every flag and builds the tree anew over points.
    void rebuild();
    // Keeps only the unvisited points, in order, then rebuilds.
    void compact();

    const QList<QPointF> &points() const { return mPoints; }
    bool isVisited(std::size_t i) const { return mVisited[i]; }
    // Sets the flag of point i, counting it when it was clear.
    void setVisited(std::size_t i);
    std::size_t visitedCount() const { return mVisitedCount; }

    // The up to k nearest unvisited points of query, nearest first, equal
    // distances in the order the search met them.
    std::vector<std::size_t> nearestUnvisited(const QPointF &query, std::size_t k) const;
    // The number of unvisited points closer than radius to centre (squared
    // distances against the squared radius rounded to float).
    std::size_t unvisitedWithin(const QPointF &centre, double radius) const;

private:
    struct Tree;

    std::unique_ptr<Tree> mTree;
    QList<QPointF> mPoints;
    std::vector<bool> mVisited;
    std::size_t mVisitedCount = 0;
};

// The profile line through the 2-D points of a profile.
namespace profile_trace {

// Candidates per step of the walk.
constexpr std::size_t Candidates = 8;
// A list is compacted once this share of it is visited...
constexpr double CompactionShare = 0.3;
// ... and it holds more than this many points.
constexpr std::size_t CompactionMinimum = 1000;

// The walk from the first to the last of points (ascending by station):
// each step takes, among the 8 nearest unvisited points, the one with the
// best score sqrt(density x direction), density counting the unvisited
// points within pointsDistance, direction 1 straight ahead, 0.5 up or down,
// 0 back. Casts proxy into a Stepper of one unit per point and completes
// it; throws the translated "stopped" when halted. compaction false keeps
// the list whole (a test hook). points must not be empty.
QVector<QPointF> tracePath(const QVector<QPointF> &points, double pointsDistance, Approximator::Proxy &proxy,
                           bool compaction = true);

// Merges the path, ordered by station, into vertices about segmentLength
// apart: the first point, the means of runs of consecutive points emitted
// once farther than segmentLength from the previous vertex, the last point.
QVector<QPointF> averagePath(QVector<QPointF> path, double segmentLength);

} // namespace profile_trace
