#include "products/terrain/ProfileTraceIndex.h"

#include "core/Approximator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <nanoflann.hpp>

namespace {

// The point list as the tree's data source.
struct PointSource
{
    const QList<QPointF> &points;

    std::size_t kdtree_get_point_count() const { return std::size_t(points.size()); }
    float kdtree_get_pt(std::size_t i, std::size_t dim) const
    {
        const QPointF &p = points[int(i)];
        return float(dim == 0 ? p.x() : p.y());
    }
    template <class Box>
    bool kdtree_get_bbox(Box &) const
    {
        return false;
    }
};

// Squared Euclidean distance in double, rounded to float; visited points are
// infinitely far, so no search returns them.
struct UnvisitedL2
{
    using ElementType = float;
    using DistanceType = float;

    UnvisitedL2(const PointSource &, const ProfileTraceIndex &index) : index(index) {}

    float evalMetric(const float *a, std::size_t i, std::size_t) const
    {
        if (index.isVisited(i))
            return std::numeric_limits<float>::infinity();
        const QPointF &p = index.points()[int(i)];
        const double dx = double(a[0]) - double(float(p.x()));
        const double dy = double(a[1]) - double(float(p.y()));
        return float(dx * dx + dy * dy);
    }

    template <typename U, typename V>
    float accum_dist(U a, V b, std::size_t) const
    {
        const double d = double(a) - double(b);
        return float(d * d);
    }

    const ProfileTraceIndex &index;
};

// Counts the points a radius search meets (the tree passes only those closer
// than the radius).
class CountingResultSet
{
public:
    explicit CountingResultSet(float squaredRadius) : mSquaredRadius(squaredRadius) {}

    std::size_t size() const { return mCount; }
    bool full() const { return true; }
    bool addPoint(float, std::size_t)
    {
        ++mCount;
        return true;
    }
    float worstDist() const { return mSquaredRadius; }

private:
    float mSquaredRadius;
    std::size_t mCount = 0;
};

constexpr std::size_t LeafSize = 1000;

} // namespace

struct ProfileTraceIndex::Tree
{
    using Index = nanoflann::KDTreeSingleIndexAdaptor<UnvisitedL2, PointSource, 2, std::size_t>;

    Tree(const ProfileTraceIndex &owner, const QList<QPointF> &points)
        : source{points}, index(2, source, nanoflann::KDTreeSingleIndexAdaptorParams(LeafSize), owner)
    {
    }

    PointSource source;
    Index index;
};

ProfileTraceIndex::ProfileTraceIndex(const QList<QPointF> &points) : mPoints(points)
{
    rebuild();
}

ProfileTraceIndex::~ProfileTraceIndex() = default;

void ProfileTraceIndex::rebuild()
{
    mTree.reset();
    mVisited.assign(std::size_t(mPoints.size()), false);
    mVisitedCount = 0;
    mTree = std::make_unique<Tree>(*this, mPoints);
}

void ProfileTraceIndex::compact()
{
    QList<QPointF> kept;
    kept.reserve(mPoints.size() - int(mVisitedCount));
    for (int i = 0; i < mPoints.size(); ++i)
        if (!mVisited[std::size_t(i)])
            kept.append(mPoints[i]);
    mPoints = kept;
    rebuild();
}

void ProfileTraceIndex::setVisited(std::size_t i)
{
    if (!mVisited[i]) {
        mVisited[i] = true;
        ++mVisitedCount;
    }
}

std::vector<std::size_t> ProfileTraceIndex::nearestUnvisited(const QPointF &query, std::size_t k) const
{
    std::vector<std::size_t> indices(k);
    std::vector<float> distances(k);
    const float q[2] = {float(query.x()), float(query.y())};
    indices.resize(mTree->index.knnSearch(q, k, indices.data(), distances.data()));
    return indices;
}

std::size_t ProfileTraceIndex::unvisitedWithin(const QPointF &centre, double radius) const
{
    CountingResultSet counter(float(radius * radius));
    const float q[2] = {float(centre.x()), float(centre.y())};
    mTree->index.findNeighbors(counter, q, nanoflann::SearchParams());
    return counter.size();
}

namespace profile_trace {

QVector<QPointF> tracePath(const QVector<QPointF> &points, double pointsDistance, Approximator::Proxy &proxy,
                           bool compaction)
{
    ProfileTraceIndex index(QList<QPointF>(points.begin(), points.end()));
    QVector<QPointF> path{points.first()};
    index.setVisited(0);
    QPointF current = points.first();
    const auto stepper = proxy.cast<Approximator::Stepper>(std::size_t(points.size()));

    std::vector<double> scores;
    for (;;) {
        stepper->checkPoint();
        const std::vector<std::size_t> candidates = index.nearestUnvisited(current, Candidates);
        scores.assign(candidates.size(), 0.0);
        // A handful of small searches per step: on the calling thread, as a
        // parallel region per step costs more than it saves (and much more on
        // a loaded machine).
        for (int i = 0; i < int(candidates.size()); ++i) {
            const QPointF &c = index.points()[int(candidates[std::size_t(i)])];
            const double ds = c.x() - current.x();
            const double dh = c.y() - current.y();
            const double direction = (std::sin(std::atan2(ds, dh)) + 1.0) * 0.5;
            const double density = double(index.unvisitedWithin(c, pointsDistance));
            scores[std::size_t(i)] = std::sqrt(density * direction);
        }
        std::size_t taken = 0;
        if (!candidates.empty())
            taken = candidates[std::size_t(std::max_element(scores.begin(), scores.end()) - scores.begin())];
        current = index.points()[int(taken)];
        path.append(current);
        index.setVisited(taken);
        stepper->step(1);
        const std::size_t count = std::size_t(index.points().size());
        if (taken + 1 == count || index.visitedCount() == count)
            break;
        if (compaction && double(index.visitedCount()) >= CompactionShare * double(count) && count > CompactionMinimum)
            index.compact();
    }
    stepper->step(std::size_t(stepper->total() - stepper->done()));
    return path;
}

QVector<QPointF> averagePath(QVector<QPointF> path, double segmentLength)
{
    std::stable_sort(path.begin(), path.end(), [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    QVector<QPointF> line{path.first()};
    const float threshold = float(segmentLength * segmentLength);
    std::size_t n = 0;
    double sumStation = 0.0, sumHeight = 0.0;
    for (int j = 1; j < path.size(); ++j) {
        ++n;
        sumStation += path[j].x();
        sumHeight += path[j].y();
        const QPointF mean(sumStation / double(n), sumHeight / double(n));
        const double ds = mean.x() - line.last().x();
        const double dh = mean.y() - line.last().y();
        if (ds * ds + dh * dh > double(threshold)) {
            line.append(mean);
            n = 0;
            sumStation = sumHeight = 0.0;
        }
    }
    line.append(path.last());
    return line;
}

} // namespace profile_trace
