#include "model/algorithms/earclip/Triangulation.h"

#include "model/algorithms/earclip/EarClipper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include <QLineF>
#include <QPointF>
#include <QPolygonF>

namespace algorithms::earclip {

namespace {

// A ring edge; float like the sections, so every comparison below is exact in double.
struct PooledEdge
{
    float ax, ay, bx, by;

    float minX() const { return std::min(ax, bx); }
    float maxX() const { return std::max(ax, bx); }
    float minY() const { return std::min(ay, by); }
    float maxY() const { return std::max(ay, by); }
};

bool sharesEndPoint(const PooledEdge &e, const PooledEdge &f)
{
    return (e.ax == f.ax && e.ay == f.ay) || (e.ax == f.bx && e.ay == f.by) || (e.bx == f.ax && e.by == f.ay)
        || (e.bx == f.bx && e.by == f.by);
}

bool crossing(const PooledEdge &e, const PooledEdge &f)
{
    if (sharesEndPoint(e, f))
        return false;
    const QLineF line(e.ax, e.ay, e.bx, e.by);
    return line.intersects(QLineF(f.ax, f.ay, f.bx, f.by), nullptr) == QLineF::BoundedIntersection;
}

// Each section's r points and its closing edge: r edges, in section order.
std::vector<PooledEdge> ringEdges(const SectionList &sections)
{
    std::size_t total = 0;
    for (const auto &section : sections)
        total += section.size();
    std::vector<PooledEdge> edges;
    edges.reserve(total);
    for (const auto &section : sections) {
        for (std::size_t i = 0; i < section.size(); ++i) {
            const SectionPoint &a = section[i], &b = section[i + 1 < section.size() ? i + 1 : 0];
            edges.push_back({a[0], a[1], b[0], b[1]});
        }
    }
    return edges;
}

// Whether two ring edges without a common end point intersect. Only edges whose boxes (grown
// by a hair of the extent) share a cell of a uniform grid are tested, each pair once, in the
// first cell they share; edges with a coordinate that is not finite never intersect.
bool anyEdgesIntersect(const SectionList &sections)
{
    std::vector<PooledEdge> edges = ringEdges(sections);
    edges.erase(std::remove_if(edges.begin(), edges.end(),
                               [](const PooledEdge &e) {
                                   return !std::isfinite(e.ax) || !std::isfinite(e.ay) || !std::isfinite(e.bx)
                                       || !std::isfinite(e.by);
                               }),
                edges.end());
    if (edges.size() < 2)
        return false;
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    for (const PooledEdge &e : edges) {
        minX = std::min(minX, double(e.minX()));
        minY = std::min(minY, double(e.minY()));
        maxX = std::max(maxX, double(e.maxX()));
        maxY = std::max(maxY, double(e.maxY()));
    }
    const double margin = 1e-6 * std::max({maxX - minX, maxY - minY, std::abs(minX), std::abs(maxX), std::abs(minY),
                                           std::abs(maxY)});
    const uint32_t side = uint32_t(std::clamp(std::sqrt(double(edges.size())), 1.0, 2048.0));
    const double cellW = (maxX - minX) / side, cellH = (maxY - minY) / side;
    auto cellOf = [side](double v, double origin, double size) {
        if (!(size > 0))
            return uint32_t(0);
        const double c = std::floor((v - origin) / size);
        return c <= 0 ? uint32_t(0) : std::min(side - 1, uint32_t(c));
    };
    struct Cells
    {
        uint32_t x0, x1, y0, y1;
    };
    std::vector<Cells> spans(edges.size());
    std::vector<uint32_t> start(std::size_t(side) * side + 1, 0);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const PooledEdge &e = edges[i];
        Cells &c = spans[i];
        c = {cellOf(e.minX() - margin, minX, cellW), cellOf(e.maxX() + margin, minX, cellW),
             cellOf(e.minY() - margin, minY, cellH), cellOf(e.maxY() + margin, minY, cellH)};
        for (uint32_t y = c.y0; y <= c.y1; ++y) {
            for (uint32_t x = c.x0; x <= c.x1; ++x)
                ++start[std::size_t(y) * side + x + 1];
        }
    }
    for (std::size_t c = 1; c < start.size(); ++c)
        start[c] += start[c - 1];
    std::vector<uint32_t> members(start.back());
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const Cells &c = spans[i];
        for (uint32_t y = c.y0; y <= c.y1; ++y) {
            for (uint32_t x = c.x0; x <= c.x1; ++x)
                members[fill[std::size_t(y) * side + x]++] = uint32_t(i);
        }
    }
    for (std::size_t cell = 0; cell + 1 < start.size(); ++cell) {
        const uint32_t cx = uint32_t(cell % side), cy = uint32_t(cell / side);
        for (uint32_t m = start[cell]; m < start[cell + 1]; ++m) {
            const uint32_t i = members[m];
            const PooledEdge &e = edges[i];
            for (uint32_t n = m + 1; n < start[cell + 1]; ++n) {
                const uint32_t j = members[n];
                if (std::max(spans[i].x0, spans[j].x0) != cx || std::max(spans[i].y0, spans[j].y0) != cy)
                    continue;
                const PooledEdge &f = edges[j];
                if (f.minX() > e.maxX() + margin || f.maxX() < e.minX() - margin || f.minY() > e.maxY() + margin
                    || f.maxY() < e.minY() - margin)
                    continue;
                if (crossing(e, f))
                    return true;
            }
        }
    }
    return false;
}

// A ring prepared for containment tests: its points sorted by x, then y, and its polygon
// (closed by a copy of the first point).
struct RingShape
{
    explicit RingShape(const std::vector<SectionPoint> &section)
    {
        for (const SectionPoint &p : section)
            polygon << QPointF(p[0], p[1]);
        polygon << polygon.first();
        sorted = section;
        std::sort(sorted.begin(), sorted.end(), less);
    }

    // Orders by x, then y, with NaN after every number so the order stays strict.
    static bool less(const SectionPoint &p, const SectionPoint &q)
    {
        auto key = [](float v) { return std::make_pair(std::isnan(v), std::isnan(v) ? 0.f : v); };
        return std::make_pair(key(p[0]), key(p[1])) < std::make_pair(key(q[0]), key(q[1]));
    }
    bool hasPoint(const SectionPoint &p) const
    {
        auto it = std::lower_bound(sorted.begin(), sorted.end(), p, less);
        return it != sorted.end() && (*it)[0] == p[0] && (*it)[1] == p[1];
    }

    std::vector<SectionPoint> sorted;
    QPolygonF polygon;
};

// Tests the first point of ring b that is not a point of ring a against a.
bool containmentAgrees(const RingShape &a, const std::vector<SectionPoint> &b, bool expectInside)
{
    for (const SectionPoint &p : b) {
        if (!a.hasPoint(p))
            return a.polygon.containsPoint(QPointF(p[0], p[1]), Qt::OddEvenFill) == expectInside;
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
    for (const auto &section : sections) {
        // Qt's fuzzy point equality fails only for a coordinate that is not a number.
        if (section.empty() || !(QPointF(section[0][0], section[0][1]) == QPointF(section[0][0], section[0][1])))
            return TriangulationStatus::Degenerate;
    }
    if (sections[0].size() < 3)
        return TriangulationStatus::NotEnoughPoints;
    if (anyEdgesIntersect(sections))
        return TriangulationStatus::EdgesIntersect;
    if (sections.size() == 1)
        return TriangulationStatus::Ok;
    const RingShape outer(sections[0]);
    for (std::size_t k = 1; k < sections.size(); ++k) {
        if (!containmentAgrees(outer, sections[k], true))
            return TriangulationStatus::HoleOutside;
    }
    for (std::size_t a = 1; a < sections.size(); ++a) {
        const RingShape hole(sections[a]);
        for (std::size_t b = a + 1; b < sections.size(); ++b) {
            if (!containmentAgrees(hole, sections[b], false))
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
