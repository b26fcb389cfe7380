#include "model/algorithms/delaunay/Triangulator.h"

#include "model/algorithms/delaunay/BoxGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <QLineF>
#include <QPointF>

namespace algorithms::delaunay {

namespace {

// How much farther than twice the enlarged box's half diagonal the
// super-triangle's corners lie. Near corners drop flat hull triangles whose
// circumcircles reach them; this far only slivers thinner than about 1e-6
// of the extent can be lost.
constexpr double FarFactor = 1e6;

using EdgeSet = std::set<Edge, UndirectedEdgeLess>;

// Adds edge when absent, removes it (in either direction) when present.
void toggle(EdgeSet &edges, const Edge &edge)
{
    const auto found = edges.find(edge);
    if (found != edges.end())
        edges.erase(found);
    else
        edges.insert(edge);
}

// The same for the few edges of one cavity outline.
void toggle(std::vector<Edge> &edges, const Edge &edge)
{
    const UndirectedEdgeLess less;
    for (auto it = edges.begin(); it != edges.end(); ++it) {
        if (!less(*it, edge) && !less(edge, *it)) {
            edges.erase(it);
            return;
        }
    }
    edges.push_back(edge);
}

// Widening of the grid boxes, relative to the magnitudes involved: far above
// the rounding of the predicates, so that no box misses a point they accept.
constexpr double BoxMargin = 1e-9;

} // namespace

template <typename T>
const T *PointWrapper<T>::point(std::size_t i) const
{
    const std::size_t n = pointCount();
    return i < n ? mInner->point(i) : mCorners[i - n].data();
}

template <typename T>
struct Triangulator<T>::State
{
    using Id = BoxGrid::Id;

    std::unique_ptr<PointWrapper<T>> points;
    TriangleSet triangles;
    // Every triangle made during a run, by id; alive is 0 once it is removed.
    std::vector<Triangle> made;
    std::vector<char> alive;
    // While inserting: triangles filed by the box of their circumcircle; while
    // forcing segments: by the box of their corners.
    BoxGrid grid;
    std::array<double, 4> extent{};
    bool forcing = false;
    std::size_t gridPoints = 0;
    std::vector<Id> seen;
    Id stamp = 0;

    QPointF at(std::size_t i) const
    {
        const T *p = points->point(i);
        return QPointF(double(p[0]), double(p[1]));
    }

    // Computed in T; positive for counter-clockwise corners.
    T orientation(const Triangle &t) const
    {
        const T *a = points->point(t.a);
        const T *b = points->point(t.b);
        const T *c = points->point(t.c);
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    }

    // Circumcentre (ux, uy) relative to corner a and squared radius, as the
    // circumcircle test computes them.
    struct Circle
    {
        double ax, ay, ux, uy, r2;
    };
    Circle circumcircle(std::size_t ia, std::size_t ib, std::size_t ic) const
    {
        const T *pa = points->point(ia);
        const T *pb = points->point(ib);
        const T *pc = points->point(ic);
        const double ax = double(pa[0]);
        const double ay = double(pa[1]);
        const double bx = double(pb[0]) - ax, by = double(pb[1]) - ay;
        const double cx = double(pc[0]) - ax, cy = double(pc[1]) - ay;
        const double b2 = bx * bx + by * by;
        const double c2 = cx * cx + cy * cy;
        const double ux = 0.5 * (b2 * cy - c2 * by) / (bx * cy - cx * by);
        const double uy = 0.5 * (b2 * cx - c2 * bx) / (by * cx - cy * bx);
        return Circle{ax, ay, ux, uy, ux * ux + uy * uy};
    }

    // True when point d lies inside or on the circumcircle of (a, b, c). The
    // radius is measured to a; coordinates are taken relative to a, which
    // keeps the far super-triangle corners from eating the precision.
    bool inCircumcircle(std::size_t ia, std::size_t ib, std::size_t ic, std::size_t id) const
    {
        const Circle circle = circumcircle(ia, ib, ic);
        const T *pd = points->point(id);
        const double dx = double(pd[0]) - circle.ax, dy = double(pd[1]) - circle.ay;
        const double d2 = (dx - circle.ux) * (dx - circle.ux) + (dy - circle.uy) * (dy - circle.uy);
        const double r2 = circle.r2;
        return d2 <= r2;
    }

    bool hasEdge(const Triangle &t, std::size_t p, std::size_t q) const
    {
        const auto is = [&](std::size_t x, std::size_t y) { return (x == p && y == q) || (x == q && y == p); };
        return is(t.a, t.b) || is(t.b, t.c) || is(t.c, t.a);
    }

    const T *corner(std::size_t i, std::size_t k) const { return points->point(k == 0 ? made[i].a : k == 1 ? made[i].b : made[i].c); }
    void insert(const Triangle &t);
    void file(Id id);
    void rebuildGrid(std::size_t cells);
    bool exists(const Triangle &t);

    bool makeSuperTriangle();
    void insertPoint(std::size_t t);
    void enforceSegment(std::size_t p, std::size_t q);
    bool walkChain(const EdgeSet &boundary, const Edge &start, std::size_t p, std::size_t q,
                   std::vector<std::size_t> &chain) const;
    void triangulatePseudoPolygon(const std::vector<std::size_t> &chain, std::size_t begin, std::size_t end,
                                  std::size_t a, std::size_t b);
    void cleanUp();
};

template <typename T>
bool Triangulator<T>::State::makeSuperTriangle()
{
    const std::size_t n = points->pointCount();
    if (n == 0)
        return false;
    T minX = std::numeric_limits<T>::max(), minY = minX;
    T maxX = -std::numeric_limits<T>::max(), maxY = maxX;
    for (std::size_t i = 0; i < n; ++i) {
        const T *p = points->point(i);
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
    }
    const T eps = std::numeric_limits<T>::epsilon();
    if (!(maxX - minX >= eps) || !(maxY - minY >= eps))
        return false;
    const T mx = T(0.1) * (maxX - minX);
    const T my = T(0.1) * (maxY - minY);
    const T cx = ((minX - mx) + (maxX + mx)) * T(0.5);
    const T cy = ((minY - my) + (maxY + my)) * T(0.5);
    const T r = std::sqrt(((maxY + my) - cy) * ((maxY + my) - cy) + ((maxX + mx) - cx) * ((maxX + mx) - cx));
    extent = {double(minX), double(minY), double(maxX), double(maxY)};
    const T pi = T(3.14159265358979323846);
    for (std::size_t k = 0; k < 3; ++k) {
        const T theta = pi / T(2) + T(k) * T(2) * pi / T(3);
        points->corner(k)[0] = cx + T(double(r * std::cos(theta)) * 2.0 * FarFactor);
        points->corner(k)[1] = cy + T(double(r * std::sin(theta)) * 2.0 * FarFactor);
    }
    rebuildGrid(16);
    insert(Triangle{n, n + 1, n + 2});
    return true;
}

template <typename T>
void Triangulator<T>::State::insert(const Triangle &t)
{
    const Id id = Id(made.size());
    made.push_back(t);
    alive.push_back(1);
    seen.push_back(0);
    file(id);
}

// Files a triangle under the box of everything its circumcircle test accepts
// (computed as in inCircumcircle), or of its corners while forcing segments.
template <typename T>
void Triangulator<T>::State::file(Id id)
{
    const T *pa = corner(id, 0), *pb = corner(id, 1), *pc = corner(id, 2);
    if (forcing) {
        const double minX = std::min({double(pa[0]), double(pb[0]), double(pc[0])});
        const double maxX = std::max({double(pa[0]), double(pb[0]), double(pc[0])});
        const double minY = std::min({double(pa[1]), double(pb[1]), double(pc[1])});
        const double maxY = std::max({double(pa[1]), double(pb[1]), double(pc[1])});
        grid.add(id, minX, minY, maxX, maxY);
        return;
    }
    const Circle circle = circumcircle(made[id].a, made[id].b, made[id].c);
    const double ax = circle.ax, ay = circle.ay, ux = circle.ux, uy = circle.uy, r2 = circle.r2;
    if (std::isnan(r2))
        return; // no point is ever inside
    const double margin = BoxMargin * (std::sqrt(r2) + std::abs(ux) + std::abs(uy) + std::abs(ax) + std::abs(ay));
    const double r = std::sqrt(r2) + margin;
    // Only points of the extent are ever tested, so the box need only cover
    // the disk's part over it: flat hull triangles have vast circles that
    // barely reach into it.
    const double centreX = ax + ux, centreY = ay + uy;
    const double awayX = std::max({extent[0] - centreX, centreX - extent[2], 0.0});
    const double awayY = std::max({extent[1] - centreY, centreY - extent[3], 0.0});
    if (awayX > r || awayY > r)
        return;
    const double halfX = std::sqrt(r * r - awayY * awayY) + margin;
    const double halfY = std::sqrt(r * r - awayX * awayX) + margin;
    grid.add(id, centreX - halfX, centreY - halfY, centreX + halfX, centreY + halfY);
}

template <typename T>
void Triangulator<T>::State::rebuildGrid(std::size_t cells)
{
    gridPoints = cells;
    grid.reset(extent[0], extent[1], extent[2], extent[3], cells);
    for (Id id = 0; id < made.size(); ++id) {
        if (alive[id])
            file(id);
    }
}

// A std::set ignores a second copy; an identical triple, if any, is filed
// at the cell of its first corner.
template <typename T>
bool Triangulator<T>::State::exists(const Triangle &t)
{
    const T *p = points->point(t.a);
    bool found = false;
    grid.visitPoint(double(p[0]), double(p[1]), alive, [&](Id id) { found = found || made[id] == t; });
    return found;
}

// Only the triangles filed at the point's cell can hold it in their
// circumcircle; they are taken in the set's order, as a scan would.
template <typename T>
void Triangulator<T>::State::insertPoint(std::size_t t)
{
    if (t + 1 > 2 * gridPoints)
        rebuildGrid(2 * (t + 1));
    const T *p = points->point(t);
    std::vector<Id> collected;
    grid.visitPoint(double(p[0]), double(p[1]), alive, [&](Id id) {
        if (inCircumcircle(made[id].a, made[id].b, made[id].c, t))
            collected.push_back(id);
    });
    std::sort(collected.begin(), collected.end(), [&](Id l, Id r) { return made[l] < made[r]; });
    std::vector<Edge> hole;
    for (const Id id : collected) {
        const Triangle &tri = made[id];
        toggle(hole, Edge{tri.a, tri.b});
        toggle(hole, Edge{tri.b, tri.c});
        toggle(hole, Edge{tri.c, tri.a});
        alive[id] = 0;
    }
    for (const Edge &e : hole)
        insert(Triangle{e.first, e.second, t});
}

template <typename T>
bool Triangulator<T>::State::walkChain(const EdgeSet &boundary, const Edge &start, std::size_t p, std::size_t q,
                                       std::vector<std::size_t> &chain) const
{
    const UndirectedEdgeLess less;
    const auto same = [&](const Edge &l, const Edge &r) { return !less(l, r) && !less(r, l); };
    std::size_t previous = p;
    std::size_t current = start.first == p ? start.second : start.first;
    chain.clear();
    chain.push_back(current);
    // A simple outline reaches q in fewer steps than it has edges.
    for (std::size_t steps = 0; steps <= boundary.size(); ++steps) {
        if (current == q) {
            chain.pop_back();
            return true;
        }
        const Edge *next = nullptr;
        for (const Edge &e : boundary) {
            if (same(e, start) || (e.first != current && e.second != current))
                continue;
            const std::size_t other = e.first == current ? e.second : e.first;
            if (other != previous) {
                next = &e;
                break;
            }
        }
        if (!next)
            return false;
        previous = current;
        current = next->first == current ? next->second : next->first;
        chain.push_back(current);
    }
    return false;
}

template <typename T>
void Triangulator<T>::State::triangulatePseudoPolygon(const std::vector<std::size_t> &chain, std::size_t begin,
                                                      std::size_t end, std::size_t a, std::size_t b)
{
    if (begin == end)
        return;
    if (end - begin == 1) {
        if (!exists(Triangle{a, b, chain[begin]}))
            insert(Triangle{a, b, chain[begin]});
        return;
    }
    std::size_t c = begin;
    for (std::size_t i = begin; i < end; ++i) {
        if (inCircumcircle(a, b, chain[c], chain[i]))
            c = i;
    }
    triangulatePseudoPolygon(chain, begin, c, a, chain[c]);
    triangulatePseudoPolygon(chain, c + 1, end, chain[c], b);
    if (!exists(Triangle{a, b, chain[c]}))
        insert(Triangle{a, b, chain[c]});
}

template <typename T>
void Triangulator<T>::State::enforceSegment(std::size_t p, std::size_t q)
{
    if (p == q)
        return;
    const T *pp = points->point(p);
    const T *pq = points->point(q);
    bool present = false;
    grid.visitPoint(double(pp[0]), double(pp[1]), alive, [&](Id id) { present = present || hasEdge(made[id], p, q); });
    if (present)
        return;
    const QLineF segment(at(p), at(q));
    const double minX = std::min(double(pp[0]), double(pq[0])), maxX = std::max(double(pp[0]), double(pq[0]));
    const double minY = std::min(double(pp[1]), double(pq[1])), maxY = std::max(double(pp[1]), double(pq[1]));
    const double margin = BoxMargin * (maxX - minX + maxY - minY + std::abs(minX) + std::abs(maxX) + std::abs(minY)
                                       + std::abs(maxY));
    ++stamp;
    std::vector<Id> crossedIds;
    grid.visitBox(minX - margin, minY - margin, maxX + margin, maxY + margin, alive, [&](Id id) {
        if (seen[id] == stamp)
            return;
        seen[id] = stamp;
        const Triangle &t = made[id];
        const std::array<std::pair<std::size_t, std::size_t>, 3> edges{{{t.a, t.b}, {t.b, t.c}, {t.c, t.a}}};
        for (const auto &e : edges) {
            if (e.first == p || e.first == q || e.second == p || e.second == q)
                continue;
            if (segment.intersects(QLineF(at(e.first), at(e.second)), nullptr) == QLineF::BoundedIntersection) {
                crossedIds.push_back(id);
                break;
            }
        }
    });
    if (crossedIds.empty())
        return;
    std::sort(crossedIds.begin(), crossedIds.end(), [&](Id l, Id r) { return made[l] < made[r]; });
    std::vector<Triangle> crossed;
    for (const Id id : crossedIds)
        crossed.push_back(made[id]);

    EdgeSet boundary;
    for (const Triangle &t : crossed) {
        for (const Edge &e : {Edge{t.a, t.b}, Edge{t.b, t.c}, Edge{t.c, t.a}}) {
            if (std::minmax(e.first, e.second) != std::minmax(p, q))
                toggle(boundary, e);
        }
    }
    const auto startAt = [&](std::size_t avoid, const Edge *&start) {
        for (const Edge &e : boundary) {
            if ((e.first == p || e.second == p) && (e.first == p ? e.second : e.first) != avoid) {
                start = &e;
                return true;
            }
        }
        return false;
    };
    const Edge *firstStart = nullptr;
    const Edge *secondStart = nullptr;
    std::vector<std::size_t> first, second;
    const std::size_t none = std::numeric_limits<std::size_t>::max();
    // An outline that cannot be walked from p to q on both sides leaves the segment out.
    if (!startAt(none, firstStart) || !walkChain(boundary, *firstStart, p, q, first) || first.empty()
        || !startAt(first.front(), secondStart) || !walkChain(boundary, *secondStart, p, q, second))
        return;

    for (const Id id : crossedIds)
        alive[id] = 0;
    const bool firstOnRight = firstStart->first == p;
    std::vector<std::size_t> reversed;
    if (firstOnRight) {
        reversed.assign(first.rbegin(), first.rend());
        triangulatePseudoPolygon(reversed, 0, reversed.size(), q, p);
        triangulatePseudoPolygon(second, 0, second.size(), p, q);
    } else {
        triangulatePseudoPolygon(first, 0, first.size(), p, q);
        reversed.assign(second.rbegin(), second.rend());
        triangulatePseudoPolygon(reversed, 0, reversed.size(), q, p);
    }
}

template <typename T>
void Triangulator<T>::State::cleanUp()
{
    const std::size_t n = points->pointCount();
    std::vector<Triangle> kept;
    for (Id id = 0; id < made.size(); ++id) {
        if (alive[id])
            kept.push_back(made[id]);
    }
    std::sort(kept.begin(), kept.end());
    triangles = TriangleSet(kept.begin(), kept.end());
    std::vector<Triangle> flipped;
    for (auto it = triangles.begin(); it != triangles.end();) {
        if (it->a >= n || it->b >= n || it->c >= n) {
            it = triangles.erase(it);
        } else if (!(orientation(*it) > T(0))) {
            flipped.push_back(Triangle{it->b, it->a, it->c});
            it = triangles.erase(it);
        } else {
            ++it;
        }
    }
    triangles.insert(flipped.begin(), flipped.end());
}

template <typename T>
Triangulator<T>::Triangulator() : d(std::make_unique<State>())
{
}

template <typename T>
Triangulator<T>::~Triangulator() = default;

template <typename T>
void Triangulator<T>::setPointProvider(PointProvider2dInterface<T> *provider)
{
    d->points = std::make_unique<PointWrapper<T>>(provider);
}

template <typename T>
const TriangleSet &Triangulator<T>::triangulate()
{
    d->triangles.clear();
    d->made.clear();
    d->alive.clear();
    d->seen.clear();
    d->forcing = false;
    d->gridPoints = 0;
    if (!d->points || !d->makeSuperTriangle())
        return d->triangles;
    const std::size_t n = d->points->pointCount();
    for (std::size_t t = 0; t < n; ++t)
        d->insertPoint(t);
    const std::size_t segments = d->points->edgeCount();
    d->forcing = true;
    d->rebuildGrid(n);
    for (std::size_t v = 0; v < segments; ++v) {
        const auto [p, q] = d->points->edge(v);
        d->enforceSegment(p, q);
    }
    d->cleanUp();
    return d->triangles;
}

template <typename T>
const TriangleSet &Triangulator<T>::triangles() const
{
    return d->triangles;
}

template class PointWrapper<float>;
template class PointWrapper<double>;
template class Triangulator<float>;
template class Triangulator<double>;

} // namespace algorithms::delaunay
