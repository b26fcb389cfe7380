#pragma once

// The triangulator as first written: every insertion tests every triangle and
// every segment scans every triangle. Slow but plain, it is the oracle the fast
// triangulator must agree with triangle for triangle.
#include "model/algorithms/delaunay/Triangulator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include <QLineF>
#include <QPointF>

namespace algorithms::delaunay::reference {

constexpr double FarFactor = 1e6;

using EdgeSet = std::set<Edge, UndirectedEdgeLess>;

// Adds edge when absent, removes it (in either direction) when present.
inline void toggle(EdgeSet &edges, const Edge &edge)
{
    const auto found = edges.find(edge);
    if (found != edges.end())
        edges.erase(found);
    else
        edges.insert(edge);
}

template <typename T>
struct ReferenceTriangulation
{
    std::unique_ptr<PointWrapper<T>> points;
    TriangleSet triangles;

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

    // True when point d lies inside or on the circumcircle of (a, b, c). The
    // radius is measured to a; coordinates are taken relative to a, which
    // keeps the far super-triangle corners from eating the precision.
    bool inCircumcircle(std::size_t ia, std::size_t ib, std::size_t ic, std::size_t id) const
    {
        const T *pa = points->point(ia);
        const T *pb = points->point(ib);
        const T *pc = points->point(ic);
        const T *pd = points->point(id);
        const double ax = double(pa[0]);
        const double ay = double(pa[1]);
        const double bx = double(pb[0]) - ax, by = double(pb[1]) - ay;
        const double cx = double(pc[0]) - ax, cy = double(pc[1]) - ay;
        const double dx = double(pd[0]) - ax, dy = double(pd[1]) - ay;
        const double b2 = bx * bx + by * by;
        const double c2 = cx * cx + cy * cy;
        const double ux = 0.5 * (b2 * cy - c2 * by) / (bx * cy - cx * by);
        const double uy = 0.5 * (b2 * cx - c2 * bx) / (by * cx - cy * bx);
        const double r2 = ux * ux + uy * uy;
        const double d2 = (dx - ux) * (dx - ux) + (dy - uy) * (dy - uy);
        return d2 <= r2;
    }

    bool hasEdge(const Triangle &t, std::size_t p, std::size_t q) const
    {
        const auto is = [&](std::size_t x, std::size_t y) { return (x == p && y == q) || (x == q && y == p); };
        return is(t.a, t.b) || is(t.b, t.c) || is(t.c, t.a);
    }

    void insert(const Triangle &t) { triangles.insert(t); }


    // The scan over all triangles for each point and each segment.
    const TriangleSet &run(PointProvider2dInterface<T> *provider)
    {
        points = std::make_unique<PointWrapper<T>>(provider);
        triangles.clear();
        if (!makeSuperTriangle())
            return triangles;
        const std::size_t n = points->pointCount();
        for (std::size_t t = 0; t < n; ++t)
            insertPoint(t);
        for (std::size_t v = 0; v < points->edgeCount(); ++v) {
            const auto [p, q] = points->edge(v);
            enforceSegment(p, q);
        }
        cleanUp();
        return triangles;
    }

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
bool ReferenceTriangulation<T>::makeSuperTriangle()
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
    insert(Triangle{n, n + 1, n + 2});
    const T pi = T(3.14159265358979323846);
    for (std::size_t k = 0; k < 3; ++k) {
        const T theta = pi / T(2) + T(k) * T(2) * pi / T(3);
        points->corner(k)[0] = cx + T(double(r * std::cos(theta)) * 2.0 * FarFactor);
        points->corner(k)[1] = cy + T(double(r * std::sin(theta)) * 2.0 * FarFactor);
    }
    return true;
}

template <typename T>
void ReferenceTriangulation<T>::insertPoint(std::size_t t)
{
    std::vector<Triangle> collected;
    for (const Triangle &tri : triangles) {
        if (inCircumcircle(tri.a, tri.b, tri.c, t))
            collected.push_back(tri);
    }
    EdgeSet hole;
    for (const Triangle &tri : collected) {
        toggle(hole, Edge{tri.a, tri.b});
        toggle(hole, Edge{tri.b, tri.c});
        toggle(hole, Edge{tri.c, tri.a});
        triangles.erase(tri);
    }
    for (const Edge &e : hole)
        insert(Triangle{e.first, e.second, t});
}

template <typename T>
bool ReferenceTriangulation<T>::walkChain(const EdgeSet &boundary, const Edge &start, std::size_t p, std::size_t q,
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
void ReferenceTriangulation<T>::triangulatePseudoPolygon(const std::vector<std::size_t> &chain, std::size_t begin,
                                                      std::size_t end, std::size_t a, std::size_t b)
{
    if (begin == end)
        return;
    if (end - begin == 1) {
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
    insert(Triangle{a, b, chain[c]});
}

template <typename T>
void ReferenceTriangulation<T>::enforceSegment(std::size_t p, std::size_t q)
{
    if (p == q)
        return;
    for (const Triangle &t : triangles) {
        if (hasEdge(t, p, q))
            return;
    }
    const QLineF segment(at(p), at(q));
    std::vector<Triangle> crossed;
    for (const Triangle &t : triangles) {
        const std::array<std::pair<std::size_t, std::size_t>, 3> edges{{{t.a, t.b}, {t.b, t.c}, {t.c, t.a}}};
        for (const auto &e : edges) {
            if (e.first == p || e.first == q || e.second == p || e.second == q)
                continue;
            if (segment.intersects(QLineF(at(e.first), at(e.second)), nullptr) == QLineF::BoundedIntersection) {
                crossed.push_back(t);
                break;
            }
        }
    }
    if (crossed.empty())
        return;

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

    for (const Triangle &t : crossed)
        triangles.erase(t);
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
void ReferenceTriangulation<T>::cleanUp()
{
    const std::size_t n = points->pointCount();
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


} // namespace algorithms::delaunay::reference
