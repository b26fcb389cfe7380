#include "model/algorithms/earclip/RingBuilder.h"

#include <cmath>
#include <set>

#include <QtGlobal>

namespace algorithms::earclip {

namespace {

using Adjacency = std::vector<std::set<std::size_t>>;

constexpr float kTwoPi = 6.2831855f;

bool sameCoordinate(float c, float e)
{
    if (std::abs(c) < 1e-6f && std::abs(e) < 1e-6f)
        return true;
    return std::abs(c - e) * 100000.f <= std::min(std::abs(c), std::abs(e));
}

bool samePoint(const SectionPoint &p, const SectionPoint &q)
{
    return sameCoordinate(p[0], q[0]) && sameCoordinate(p[1], q[1]);
}

// Clockwise angle from u to v in (0, 2*pi]; a full turn for equal directions.
float clockwiseAngle(float ux, float uy, float vx, float vy)
{
    const float theta = std::atan2(ux * vy - uy * vx, uy * vy + ux * vx);
    return theta >= 0 ? kTwoPi - theta : -theta;
}

void removeEdge(Adjacency &adj, std::size_t a, std::size_t b)
{
    adj[a].erase(b);
    adj[b].erase(a);
}

void addEdge(Adjacency &adj, std::size_t a, std::size_t b)
{
    adj[a].insert(b);
    adj[b].insert(a);
}

void mergeCoincident(std::vector<SectionPoint> &points, Adjacency &adj, std::vector<std::size_t> &indexTable)
{
    for (std::size_t a = 0; a < points.size(); ++a) {
        std::size_t i = a + 1;
        while (i < points.size()) {
            if (!samePoint(points[i], points[a])) {
                ++i;
                continue;
            }
            const std::set<std::size_t> neighbours = adj[i];
            for (std::size_t m : neighbours) {
                adj[m].erase(i);
                const std::size_t target = m == i ? a : m;
                addEdge(adj, a, target);
            }
            points.erase(points.begin() + std::ptrdiff_t(i));
            adj.erase(adj.begin() + std::ptrdiff_t(i));
            indexTable.erase(indexTable.begin() + std::ptrdiff_t(i));
            for (std::set<std::size_t> &set : adj) {
                auto above = set.upper_bound(i);
                if (above == set.end())
                    continue;
                std::vector<std::size_t> lowered(above, set.end());
                set.erase(above, set.end());
                for (std::size_t v : lowered)
                    set.insert(v - 1);
            }
        }
    }
}

double distance(const SectionPoint &p, const SectionPoint &q)
{
    return std::hypot(double(p[0]) - double(q[0]), double(p[1]) - double(q[1]));
}

// Distance from point j to the segment i-a, measured in double.
double segmentDistance(const SectionPoint &i, const SectionPoint &a, const SectionPoint &j)
{
    const double ex = double(a[0]) - double(i[0]), ey = double(a[1]) - double(i[1]);
    const double l2 = ex * ex + ey * ey;
    const double toEnds = std::min(distance(j, a), distance(j, i));
    if (qFuzzyCompare(l2 + 1.0, 1.0))
        return toEnds;
    const double t = ((double(j[0]) - double(i[0])) * ex + (double(j[1]) - double(i[1])) * ey) / l2;
    if (t < 0 || t > 1)
        return toEnds;
    return std::hypot(double(j[0]) - (double(i[0]) + t * ex), double(j[1]) - (double(i[1]) + t * ey));
}

// Splits every edge that passes within 1e-5 of another point there. A point that close to
// an end of the edge never splits it, so the step always ends.
void splitEdgesAtPoints(const std::vector<SectionPoint> &points, Adjacency &adj)
{
    const double tolerance = double(1e-5f);
    bool split = true;
    while (split) {
        split = false;
        for (std::size_t i = 0; i < points.size() && !split; ++i) {
            for (std::size_t a : adj[i]) {
                for (std::size_t j = 0; j < points.size(); ++j) {
                    if (j == i || j == a)
                        continue;
                    if (segmentDistance(points[i], points[a], points[j]) >= tolerance)
                        continue;
                    if (distance(points[j], points[i]) < tolerance || distance(points[j], points[a]) < tolerance)
                        continue;
                    removeEdge(adj, i, a);
                    addEdge(adj, i, j);
                    addEdge(adj, j, a);
                    split = true;
                    break;
                }
                if (split)
                    break;
            }
        }
    }
}

class Walker
{
public:
    Walker(const std::vector<SectionPoint> &points, const Adjacency &adj) : mPoints(points), mAdj(adj) {}

    Ring walk() const
    {
        std::size_t s = mPoints.size();
        for (std::size_t v = 0; v < mPoints.size(); ++v) {
            if (mAdj[v].empty())
                continue;
            if (s == mPoints.size() || mPoints[v][0] < mPoints[s][0]
                || (mPoints[v][0] == mPoints[s][0] && mPoints[v][1] > mPoints[s][1]))
                s = v;
        }
        if (s == mPoints.size())
            return {};

        const std::size_t f = firstStep(s);
        Ring ring{s, f};
        std::vector<std::set<std::size_t>> used(mPoints.size());
        std::size_t from = f;
        std::size_t to = next(s, f);
        for (;;) {
            if (from == s && to == f) {
                ring.pop_back();
                return ring;
            }
            ring.push_back(to);
            if (!used[from].insert(to).second)
                return {};
            const std::size_t after = next(from, to);
            from = to;
            to = after;
        }
    }

private:
    float angleAt(std::size_t cur, std::size_t prev, std::size_t c) const
    {
        const SectionPoint &o = mPoints[cur];
        return clockwiseAngle(mPoints[prev][0] - o[0], mPoints[prev][1] - o[1], mPoints[c][0] - o[0],
                              mPoints[c][1] - o[1]);
    }

    // From the leftmost vertex, the neighbour reached by the smallest clockwise turn from
    // straight down; neighbours straight above or below count only when no other exists.
    std::size_t firstStep(std::size_t s) const
    {
        const SectionPoint &p = mPoints[s];
        const float ux = p[0] - p[0];
        const float uy = (p[1] - 1.f) - p[1];
        std::size_t best = s;
        float bestAngle = 0;
        for (bool anyX : {false, true}) {
            for (std::size_t c : mAdj[s]) {
                if (!anyX && mPoints[c][0] == p[0])
                    continue;
                const float angle = clockwiseAngle(ux, uy, mPoints[c][0] - p[0], mPoints[c][1] - p[1]);
                if (best == s || angle < bestAngle) {
                    best = c;
                    bestAngle = angle;
                }
            }
            if (best != s)
                return best;
        }
        return best;
    }

    std::size_t next(std::size_t prev, std::size_t cur) const
    {
        if (mAdj[cur].size() < 2)
            return prev;
        std::size_t best = prev;
        float bestAngle = 0;
        bool found = false;
        for (std::size_t c : mAdj[cur]) {
            if (c == prev)
                continue;
            const float angle = angleAt(cur, prev, c);
            if (!found || angle < bestAngle) {
                best = c;
                bestAngle = angle;
                found = true;
            }
        }
        return best;
    }

    const std::vector<SectionPoint> &mPoints;
    const Adjacency &mAdj;
};

// Drops the out-and-back excursions along dangling edges (A, B, A) from the outer ring.
void cleanSpikes(Ring &r)
{
    std::size_t i = r.size() - 1;
    while (i != 0) {
        if (r.size() <= 2)
            break;
        if (i == r.size() - 1) {
            if (r[0] == r[i - 1]) {
                r.pop_back();
                r.pop_back();
                i = r.size() - 1;
            } else {
                --i;
            }
        } else {
            if (r[i + 1] == r[i - 1])
                r.erase(r.begin() + std::ptrdiff_t(i - 1), r.begin() + std::ptrdiff_t(i + 1));
            --i;
        }
    }
    while (r.size() > 2 && r[1] == r.back()) {
        r.pop_back();
        r.erase(r.begin());
    }
}

// Removes every edge of the connected component that holds a and b.
void removeComponent(Adjacency &adj, std::size_t a, std::size_t b)
{
    std::vector<std::size_t> stack{b, a};
    while (!stack.empty()) {
        const std::size_t v = stack.back();
        stack.pop_back();
        const std::set<std::size_t> neighbours = adj[v];
        for (std::size_t n : neighbours) {
            removeEdge(adj, v, n);
            stack.push_back(n);
        }
    }
}

} // namespace

std::vector<Ring> buildRings(std::vector<SectionPoint> &points, const std::vector<Edge> &edges,
                             std::vector<std::size_t> &indexTable)
{
    const std::size_t n = points.size();
    Adjacency adj(n);
    for (const Edge &e : edges) {
        if (e[0] < n && e[1] < n)
            addEdge(adj, e[0], e[1]);
    }
    mergeCoincident(points, adj, indexTable);
    splitEdgesAtPoints(points, adj);

    Ring outer = Walker(points, adj).walk();
    if (outer.empty())
        return {};

    std::vector<Ring> rings;
    rings.push_back({});
    for (std::size_t v = 0; v < points.size(); ++v) {
        if (adj[v].empty())
            rings.push_back({v});
    }
    for (std::size_t k = 0; k + 1 < outer.size(); ++k)
        removeEdge(adj, outer[k], outer[k + 1]);
    removeEdge(adj, outer.back(), outer.front());
    cleanSpikes(outer);
    rings.front() = std::move(outer);

    for (;;) {
        Ring hole = Walker(points, adj).walk();
        if (hole.empty())
            break;
        removeEdge(adj, hole[0], hole[1]);
        if (!adj[hole[0]].empty())
            removeComponent(adj, hole[0], *adj[hole[0]].begin());
        if (!adj[hole[1]].empty())
            removeComponent(adj, hole[1], *adj[hole[1]].begin());
        rings.push_back(std::move(hole));
    }
    return rings;
}

} // namespace algorithms::earclip
