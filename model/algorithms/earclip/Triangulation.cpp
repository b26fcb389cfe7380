#include "model/algorithms/earclip/Triangulation.h"

#include "model/algorithms/earclip/EarClipper.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QLineF>
#include <QPointF>
#include <QPolygonF>

namespace algorithms::earclip {

namespace {

using Ring = std::vector<QPointF>;

struct PooledEdge
{
    QPointF a, b;
    double minX, maxX, minY, maxY;
};

bool sharesEndPoint(const PooledEdge &e, const PooledEdge &f)
{
    auto same = [](const QPointF &p, const QPointF &q) { return p.x() == q.x() && p.y() == q.y(); };
    return same(e.a, f.a) || same(e.a, f.b) || same(e.b, f.a) || same(e.b, f.b);
}

// Whether two ring edges without a common end point intersect. Pairs whose boxes lie apart
// by more than a hair of the extent cannot meet, so only overlapping boxes are tested.
bool anyEdgesIntersect(const std::vector<Ring> &rings)
{
    std::vector<PooledEdge> edges;
    double extent = 0;
    for (const Ring &ring : rings) {
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
            const QPointF &a = ring[i], &b = ring[i + 1];
            edges.push_back({a, b, std::min(a.x(), b.x()), std::max(a.x(), b.x()), std::min(a.y(), b.y()),
                             std::max(a.y(), b.y())});
            extent = std::max({extent, std::abs(a.x()), std::abs(a.y())});
        }
    }
    const double margin = std::isfinite(extent) ? 1e-6 * extent + 1e-300 : 0;
    std::vector<std::size_t> order(edges.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Edges with NaN bounds sort anywhere; Qt reports no intersection for them anyway.
    std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
        const double a = edges[i].minX, b = edges[j].minX;
        if (std::isnan(a) || std::isnan(b))
            return !std::isnan(a) && std::isnan(b);
        return a < b;
    });
    for (std::size_t oi = 0; oi < order.size(); ++oi) {
        const PooledEdge &e = edges[order[oi]];
        if (std::isnan(e.minX))
            break;
        const QLineF line(e.a, e.b);
        for (std::size_t oj = oi + 1; oj < order.size(); ++oj) {
            const PooledEdge &f = edges[order[oj]];
            if (std::isnan(f.minX) || f.minX > e.maxX + margin)
                break;
            if (f.maxY < e.minY - margin || f.minY > e.maxY + margin)
                continue;
            if (sharesEndPoint(e, f))
                continue;
            if (line.intersects(QLineF(f.a, f.b), nullptr) == QLineF::BoundedIntersection)
                return true;
        }
    }
    return false;
}

// A ring prepared for containment tests: its points sorted by x, then y, and its polygon.
struct RingShape
{
    explicit RingShape(const Ring &ring) : sorted(ring), polygon(QVector<QPointF>(ring.begin(), ring.end()))
    {
        std::sort(sorted.begin(), sorted.end(), less);
    }

    static bool less(const QPointF &p, const QPointF &q) { return p.x() < q.x() || (p.x() == q.x() && p.y() < q.y()); }
    bool hasPoint(const QPointF &p) const
    {
        auto it = std::lower_bound(sorted.begin(), sorted.end(), p, less);
        return it != sorted.end() && !less(p, *it);
    }

    Ring sorted;
    QPolygonF polygon;
};

// Tests the first point of ring b that is not a point of ring a against a.
bool containmentAgrees(const RingShape &a, const Ring &b, bool expectInside)
{
    for (const QPointF &p : b) {
        if (!a.hasPoint(p))
            return a.polygon.containsPoint(p, Qt::OddEvenFill) == expectInside;
    }
    return true;
}

template<typename T>
SectionList sectionsOf(const PointSectionProvider2DInterface<T> &provider)
{
    SectionList sections;
    std::size_t i = 0;
    for (std::size_t end : provider.sectionEnds) {
        std::vector<SectionPoint> section;
        for (; i < end; ++i)
            section.push_back({float(provider.x(i)), float(provider.y(i))});
        sections.push_back(std::move(section));
    }
    return sections;
}

} // namespace

TriangulationStatus checkSections(const SectionList &sections)
{
    if (sections.empty())
        return TriangulationStatus::NotEnoughPoints;
    std::vector<Ring> rings;
    rings.reserve(sections.size());
    for (const auto &section : sections) {
        Ring ring;
        ring.reserve(section.size() + 1);
        for (const SectionPoint &p : section)
            ring.emplace_back(p[0], p[1]);
        if (!ring.empty())
            ring.push_back(ring.front());
        if (ring.empty() || !(ring.front() == ring.back()))
            return TriangulationStatus::Degenerate;
        rings.push_back(std::move(ring));
    }
    if (rings[0].size() <= 3)
        return TriangulationStatus::NotEnoughPoints;
    if (anyEdgesIntersect(rings))
        return TriangulationStatus::EdgesIntersect;
    const RingShape outer(rings[0]);
    for (std::size_t k = 1; k < rings.size(); ++k) {
        if (!containmentAgrees(outer, rings[k], true))
            return TriangulationStatus::HoleOutside;
    }
    for (std::size_t a = 1; a < rings.size(); ++a) {
        const RingShape hole(rings[a]);
        for (std::size_t b = a + 1; b < rings.size(); ++b) {
            if (!containmentAgrees(hole, rings[b], false))
                return TriangulationStatus::HolesOverlap;
        }
    }
    return TriangulationStatus::Ok;
}

TriangulationResult triangulate(const SectionList &sections)
{
    TriangulationResult result;
    result.status = checkSections(sections);
    if (result.status != TriangulationStatus::Ok)
        return result;
    const std::vector<std::size_t> corners = EarClipper().run(sections);
    if (corners.empty() || corners.size() % 3 != 0) {
        result.status = TriangulationStatus::Degenerate;
        return result;
    }
    result.triangles.reserve(corners.size() / 3);
    for (std::size_t i = 0; i < corners.size(); i += 3)
        result.triangles.push_back({corners[i], corners[i + 1], corners[i + 2]});
    return result;
}

TriangulationResult triangulate(const PointSectionProvider2DInterface<float> &provider)
{
    return triangulate(sectionsOf(provider));
}

TriangulationResult triangulate(const PointSectionProvider2DInterface<double> &provider)
{
    return triangulate(sectionsOf(provider));
}

} // namespace algorithms::earclip
