#include "model/ConcaveHull.h"

#include <QLineF>
#include <QPointF>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <map>
#include <queue>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

namespace Geometry::Hull {

namespace {

template <typename P>
float distance(const P &a, const P &b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

template <typename P>
bool samePlace(const P &a, const P &b)
{
    return a.x == b.x && a.y == b.y;
}

struct Edge
{
    std::size_t first = 0;
    std::size_t second = 0;
    float length = 0.0f;
};

// Longest edge first; equal lengths leave by (first, second) ascending.
struct EdgeOrder
{
    bool operator()(const Edge &a, const Edge &b) const
    {
        if (a.length != b.length)
            return a.length < b.length;
        if (a.first != b.first)
            return a.first > b.first;
        return a.second > b.second;
    }
};

// The best dig candidate of one search.
struct split_t
{
    std::size_t index = SIZE_MAX;
    float angle = FLT_MAX;
    float ratio = FLT_MAX;
};

bool better(const split_t &a, const split_t &b)
{
    if (a.angle != b.angle)
        return a.angle < b.angle;
    if (a.ratio != b.ratio)
        return a.ratio < b.ratio;
    return a.index < b.index;
}

float angleFromCosine(float cosine)
{
    return std::acos(std::clamp(cosine, -1.0f, 1.0f));
}

template <typename P>
split_t bestCandidate(const std::vector<P> &points, const P &a, const P &b)
{
    const float c = distance(a, b);
    tbb::enumerable_thread_specific<split_t> best;
    tbb::task_group_context context;
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, points.size(), 1),
        [&](const tbb::blocked_range<std::size_t> &range) {
            split_t &mine = best.local();
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                const P &p = points[i];
                const float side = (a.y - p.y) * (b.x - a.x) - (a.x - p.x) * (b.y - a.y);
                if (side < 0.0f)
                    continue;
                const float pa = distance(p, a);
                const float pb = distance(p, b);
                if (pa == 0.0f || pb == 0.0f || c == 0.0f)
                    continue;
                // A right or obtuse base angle can never be dug through, and the edge stays
                // final whether or not such a point was the best: it need not be ranked.
                const float cosAlpha = (pa * pa + c * c - pb * pb) / (2.0f * pa * c);
                const float cosBeta = (c * c + pb * pb - pa * pa) / (2.0f * c * pb);
                if (!(cosAlpha > 0.0f && cosBeta > 0.0f))
                    continue;
                // With finite positive sides the angle at P is finite too.
                const float alpha = angleFromCosine(cosAlpha);
                const float beta = angleFromCosine(cosBeta);
                if (!std::isfinite(alpha) || !std::isfinite(beta))
                    continue;
                const split_t candidate{i, std::max(alpha, beta), std::max(pa, pb) / std::min(pa, pb)};
                if (better(candidate, mine))
                    mine = candidate;
            }
        },
        tbb::auto_partitioner(), context);
    split_t result;
    for (const split_t &local : best)
        if (better(local, result))
            result = local;
    return result;
}

template <typename P>
QLineF line(const P &a, const P &b)
{
    return QLineF(QPointF(a.x, a.y), QPointF(b.x, b.y));
}

template <typename P>
bool crossesAny(const std::vector<P> &points, const std::vector<Edge> &edges, const P &a, const P &b)
{
    const QLineF segment = line(a, b);
    for (const Edge &edge : edges) {
        if (segment.intersects(line(points[edge.first], points[edge.second]), nullptr)
            == QLineF::BoundedIntersection)
            return true;
    }
    return false;
}

// Follows first -> second from the smallest first index back to it; empty
// when the chain breaks off or runs into a loop that misses the start.
std::vector<std::size_t> closeChain(const std::vector<Edge> &edges)
{
    std::map<std::size_t, std::size_t> next;
    for (const Edge &edge : edges)
        next[edge.first] = edge.second;
    std::vector<std::size_t> chain;
    if (next.empty())
        return chain;
    const std::size_t start = next.begin()->first;
    std::size_t current = start;
    do {
        chain.push_back(current);
        const auto found = next.find(current);
        if (found == next.end() || chain.size() > next.size())
            return {};
        current = found->second;
    } while (current != start);
    return chain;
}

} // namespace

template <typename P>
std::vector<std::size_t> calculateConvex(const std::vector<P> &points)
{
    std::vector<std::size_t> hull;
    if (points.empty())
        return hull;
    hull.push_back(0);
    std::size_t current = 0;
    while (hull.size() <= points.size()) {
        const P &cur = points[current];
        std::size_t candidate = 0;
        for (std::size_t i = 1; i < points.size(); ++i) {
            const P &p = points[i];
            const P &cand = points[candidate];
            const float s = (cur.y - p.y) * (cand.x - cur.x) - (cur.x - p.x) * (cand.y - cur.y);
            if (samePlace(cand, cur) || s < 0.0f || (s == 0.0f && distance(cur, p) > distance(cur, cand)))
                candidate = i;
        }
        if (samePlace(points[candidate], points[hull.front()]))
            break;
        hull.push_back(candidate);
        current = candidate;
    }
    return hull;
}

template <typename P>
std::vector<std::size_t> calculateConcave(const std::vector<P> &points, double lengthFactor)
{
    const std::vector<std::size_t> hull = calculateConvex(points);
    const std::size_t m = hull.size();
    if (m == 0)
        return hull;
    double chainLength = 0.0;
    for (std::size_t k = 1; k < m; ++k)
        chainLength += distance(points[hull[k]], points[hull[k - 1]]);
    const auto threshold = float(lengthFactor * chainLength);

    std::vector<bool> used(points.size(), false);
    std::priority_queue<Edge, std::vector<Edge>, EdgeOrder> heap;
    const auto push = [&](std::size_t a, std::size_t b) { heap.push(Edge{a, b, distance(points[a], points[b])}); };
    for (std::size_t k = 0; k < m; ++k) {
        push(hull[k], hull[(k + 1) % m]);
        used[hull[k]] = true;
    }
    std::vector<Edge> finals;
    while (!heap.empty()) {
        const Edge edge = heap.top();
        heap.pop();
        if (edge.length <= threshold) {
            finals.push_back(edge);
            continue;
        }
        const P &a = points[edge.first];
        const P &b = points[edge.second];
        const split_t best = bestCandidate(points, a, b);
        if (best.index != SIZE_MAX && double(best.angle) < 1.5707963267948966 && !used[best.index]
            && !crossesAny(points, finals, a, points[best.index])
            && !crossesAny(points, finals, points[best.index], b)) {
            push(edge.first, best.index);
            push(best.index, edge.second);
            used[best.index] = true;
        } else {
            finals.push_back(edge);
        }
    }
    std::vector<std::size_t> chain = closeChain(finals);
    return chain.empty() ? hull : chain;
}

Eigen::Array<bool, Eigen::Dynamic, Eigen::Dynamic> insidePolygon(const std::vector<Eigen::Vector2i> &polygon,
                                                                 Eigen::Index rows, Eigen::Index cols)
{
    Eigen::Array<bool, Eigen::Dynamic, Eigen::Dynamic> inside =
        Eigen::Array<bool, Eigen::Dynamic, Eigen::Dynamic>::Constant(rows, cols, false);
    if (polygon.empty())
        return inside;
    std::vector<std::pair<Eigen::Vector2i, Eigen::Vector2i>> edges;
    for (std::size_t i = 1; i < polygon.size(); ++i)
        edges.emplace_back(polygon[i - 1], polygon[i]);
    if (polygon.back() != polygon.front())
        edges.emplace_back(polygon.back(), polygon.front());

    tbb::task_group_context context;
    tbb::parallel_for(
        tbb::blocked_range<Eigen::Index>(0, rows, 1),
        [&](const tbb::blocked_range<Eigen::Index> &range) {
            std::vector<double> crossings;
            for (Eigen::Index r = range.begin(); r != range.end(); ++r) {
                crossings.clear();
                for (const auto &[p1, p2] : edges) {
                    Eigen::Vector2i low = p1;
                    Eigen::Vector2i high = p2;
                    if (low.y() == high.y())
                        continue;
                    if (high.y() < low.y())
                        std::swap(low, high);
                    if (r < low.y() || r >= high.y())
                        continue;
                    // Qt evaluates the crossing in floating point, in this order.
                    const double slope = double(high.x() - low.x()) / double(high.y() - low.y());
                    crossings.push_back(double(low.x()) + slope * double(r - low.y()));
                }
                std::sort(crossings.begin(), crossings.end());
                std::size_t passed = 0;
                for (Eigen::Index c = 0; c < cols; ++c) {
                    while (passed < crossings.size() && crossings[passed] <= double(c))
                        ++passed;
                    inside(r, c) = (passed % 2) == 1;
                }
            }
        },
        tbb::auto_partitioner(), context);
    return inside;
}

template std::vector<std::size_t> calculateConvex<Point>(const std::vector<Point> &points);
template std::vector<std::size_t> calculateConcave<Point>(const std::vector<Point> &points, double lengthFactor);

} // namespace Geometry::Hull
