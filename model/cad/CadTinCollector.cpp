#include "model/cad/CadTinCollector.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using Key = CadTinCollector::Key;
using CollectedPoint = CadTinCollector::Point;

constexpr double kParallelDegrees = 0.01;

bool fuzzyEqual(float a, float b)
{
    return std::abs(a - b) * 100000.0f <= std::min(std::abs(a), std::abs(b));
}

bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) * 1000000000000.0 <= std::min(std::abs(a), std::abs(b));
}

bool samePlanPosition(const CollectedPoint &a, const CollectedPoint &b)
{
    return fuzzyEqual(a.x, b.x) && fuzzyEqual(a.y, b.y);
}

// Whether p lies on the plan segment a-b: its projection equals p within a
// relative 1e-12, computed in extended precision.
bool liesOn(const CollectedPoint &p, const CollectedPoint &a, const CollectedPoint &b)
{
    using Real = long double;
    const Real dx = Real(b.x) - Real(a.x);
    const Real dy = Real(b.y) - Real(a.y);
    const Real lengthSquared = dx * dx + dy * dy;
    if (fuzzyEqual(double(1 + lengthSquared), 1.0))
        return false;
    const Real t = ((Real(p.x) - Real(a.x)) * dx + (Real(p.y) - Real(a.y)) * dy) / lengthSquared;
    if (t < 0 || t > 1)
        return false;
    return fuzzyEqual(double(Real(a.x) + t * dx), double(p.x)) && fuzzyEqual(double(Real(a.y) + t * dy), double(p.y));
}

double planDistance(double x, double y, const CollectedPoint &p)
{
    return std::hypot(x - double(p.x), y - double(p.y));
}

// The height at (x, y) interpolated between a and b by plan distance.
double heightAlong(double x, double y, const CollectedPoint &a, const CollectedPoint &b)
{
    const double toA = planDistance(x, y, a);
    const double toB = planDistance(x, y, b);
    if (toA + toB <= 0.0)
        return double(a.z);
    return (toB * double(a.z) + toA * double(b.z)) / (toA + toB);
}

QRgb colourOf(const HolmvarenGeometryData &drawing, const std::optional<QRgb> &own, int layerId)
{
    if (own)
        return *own;
    const auto layer = drawing.layers.constFind(layerId);
    if (layer != drawing.layers.constEnd() && layer->color)
        return *layer->color;
    return 0xFF000000u;
}

// Positions with an infinite or NaN coordinate (a height too) are left out of the TIN.
bool finitePosition(const QVector3D &position)
{
    return std::isfinite(position.x()) && std::isfinite(position.y()) && std::isfinite(position.z());
}

CollectedPoint collected(const QVector3D &position, QRgb colour)
{
    return {position.x(), position.y(), position.z(), colour};
}

} // namespace

CadTinCollector::CadTinCollector(const HolmvarenGeometryData &drawing, const std::set<int> &layers)
{
    chooseCellSize(drawing, layers);
    for (const HolmvarenGeometryData::Point &point : drawing.points) {
        if (layers.count(point.layer_id) != 0 && finitePosition(point.location))
            addPoint(collected(point.location, colourOf(drawing, point.color, point.layer_id)));
    }
    for (const HolmvarenGeometryData::Line &line : drawing.lines) {
        const int n = line.vertices.size();
        if (layers.count(line.layer_id) == 0 || n < 2)
            continue;
        const QRgb colour = colourOf(drawing, line.color, line.layer_id);
        for (int i = 1; i < n; ++i) {
            if (!finitePosition(line.vertices[i].position) || !finitePosition(line.vertices[i - 1].position))
                continue;
            const Key a = addPoint(collected(line.vertices[i].position, colour));
            const Key b = addPoint(collected(line.vertices[i - 1].position, colour));
            addSegment(b, a);
        }
        if (line.closed && finitePosition(line.vertices[0].position) && finitePosition(line.vertices[n - 1].position)) {
            const Key first = addPoint(collected(line.vertices[0].position, colour));
            const Key last = addPoint(collected(line.vertices[n - 1].position, colour));
            addSegment(last, first);
        }
    }
}

void CadTinCollector::chooseCellSize(const HolmvarenGeometryData &drawing, const std::set<int> &layers)
{
    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
    std::size_t count = 0;
    const auto widen = [&](const QVector3D &p) {
        if (!finitePosition(p))
            return;
        minX = std::min(minX, double(p.x()));
        maxX = std::max(maxX, double(p.x()));
        minY = std::min(minY, double(p.y()));
        maxY = std::max(maxY, double(p.y()));
        ++count;
    };
    for (const HolmvarenGeometryData::Point &point : drawing.points)
        if (layers.count(point.layer_id) != 0)
            widen(point.location);
    for (const HolmvarenGeometryData::Line &line : drawing.lines)
        if (layers.count(line.layer_id) != 0)
            for (const HolmvarenGeometryData::Vertex &vertex : line.vertices)
                widen(vertex.position);
    if (count == 0)
        return;
    const double extent = std::max(maxX - minX, maxY - minY);
    const double magnitude = std::max({std::abs(minX), std::abs(maxX), std::abs(minY), std::abs(maxY)});
    // About two points per cell, never finer than single precision resolves.
    const double cell = extent / std::sqrt(double(count) / 2.0);
    mCellSize = std::max({cell, magnitude * 1e-5, 1e-6});
}

std::int64_t CadTinCollector::cellOf(double v) const
{
    return std::int64_t(std::floor(v / mCellSize));
}

std::uint64_t CadTinCollector::cellKey(std::int64_t ix, std::int64_t iy) const
{
    return (std::uint64_t(std::uint32_t(std::int32_t(ix))) << 32) | std::uint32_t(std::int32_t(iy));
}

std::uint64_t CadTinCollector::pairKey(Key a, Key b)
{
    if (a > b)
        std::swap(a, b);
    return (a << 32) | b;
}

template <typename Visit>
void CadTinCollector::forEachCellOnSegment(const Point &a, const Point &b, Visit visit) const
{
    const double margin = mCellSize * 1e-3;
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
    const double loX = std::min(ax, bx) - margin, hiX = std::max(ax, bx) + margin;
    const double loY = std::min(ay, by) - margin, hiY = std::max(ay, by) + margin;
    const double dx = bx - ax;
    for (std::int64_t ix = cellOf(loX); ix <= cellOf(hiX); ++ix) {
        double y0 = loY, y1 = hiY;
        // Narrow the column to the heights the segment takes in it.
        if (std::abs(dx) > margin) {
            const double x0 = std::max(loX, double(ix) * mCellSize);
            const double x1 = std::min(hiX, double(ix + 1) * mCellSize);
            const double slope = (by - ay) / dx;
            const double ya = ay + (x0 - ax) * slope, yb = ay + (x1 - ax) * slope;
            y0 = std::max(loY, std::min(ya, yb) - margin);
            y1 = std::min(hiY, std::max(ya, yb) + margin);
        }
        for (std::int64_t iy = cellOf(y0); iy <= cellOf(y1); ++iy)
            visit(cellKey(ix, iy));
    }
}

std::vector<CadTinCollector::SegmentIt> CadTinCollector::segmentsNear(const Point &a, const Point &b) const
{
    std::vector<SegmentIt> near;
    const std::uint64_t stamp = ++mStamp;
    forEachCellOnSegment(a, b, [&](std::uint64_t key) {
        const auto cell = mSegmentCells.find(key);
        if (cell == mSegmentCells.end())
            return;
        for (const SegmentIt &it : cell->second) {
            if (it->stamp != stamp) {
                it->stamp = stamp;
                near.push_back(it);
            }
        }
    });
    return near;
}

void CadTinCollector::registerSegment(SegmentIt it)
{
    forEachCellOnSegment(mPoints[it->first], mPoints[it->second],
                         [&](std::uint64_t key) { mSegmentCells[key].push_back(it); });
    mSegmentPairs.insert(pairKey(it->first, it->second));
}

void CadTinCollector::renumberOrders()
{
    double order = 0.0;
    for (Segment &segment : mSegments)
        segment.order = order++;
}

CadTinCollector::SegmentIt CadTinCollector::insertBefore(SegmentIt position, Key first, Key second)
{
    const auto between = [&] {
        const double before = position == mSegments.begin() ? position->order - 1.0 : std::prev(position)->order;
        return std::make_pair(before, (before + position->order) / 2.0);
    };
    auto [before, order] = between();
    if (!(order > before && order < position->order)) {
        renumberOrders();
        std::tie(before, order) = between();
    }
    const SegmentIt it = mSegments.insert(position, Segment{first, second, order});
    registerSegment(it);
    return it;
}

CadTinCollector::Key CadTinCollector::addPoint(const Point &p)
{
    // An existing point at the same plan position: the lowest key wins.
    const double tolX = std::abs(double(p.x)) * 1e-5 + mCellSize * 1e-3;
    const double tolY = std::abs(double(p.y)) * 1e-5 + mCellSize * 1e-3;
    Key best = std::numeric_limits<Key>::max();
    for (std::int64_t ix = cellOf(p.x - tolX); ix <= cellOf(p.x + tolX); ++ix) {
        for (std::int64_t iy = cellOf(p.y - tolY); iy <= cellOf(p.y + tolY); ++iy) {
            const auto cell = mPointCells.find(cellKey(ix, iy));
            if (cell == mPointCells.end())
                continue;
            for (const std::uint32_t key : cell->second)
                if (key < best && samePlanPosition(mPoints[key], p))
                    best = key;
        }
    }
    if (best != std::numeric_limits<Key>::max())
        return best;

    if (mPoints.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many CAD points for a TIN");
    const Key key = mPoints.size();
    mPoints.push_back(p);
    mPointStamps.push_back(0);
    mPointCells[cellKey(cellOf(p.x), cellOf(p.y))].push_back(std::uint32_t(key));

    // Split every segment the new point lies on: (a, b) becomes (a, p), with (p, b) just before it.
    for (const SegmentIt &it : segmentsNear(p, p)) {
        const Key a = it->first;
        const Key b = it->second;
        if (a == key || b == key || !liesOn(p, mPoints[a], mPoints[b]))
            continue;
        mSegmentPairs.erase(pairKey(a, b));
        it->second = key;
        mSegmentPairs.insert(pairKey(a, key));
        insertBefore(it, key, b);
    }
    return key;
}

bool CadTinCollector::pointOnSegment(Key a, Key b, Key &found) const
{
    const Point &pa = mPoints[a];
    const Point &pb = mPoints[b];
    const std::uint64_t stamp = ++mStamp;
    bool any = false;
    forEachCellOnSegment(pa, pb, [&](std::uint64_t cellKey) {
        const auto cell = mPointCells.find(cellKey);
        if (cell == mPointCells.end())
            return;
        for (const std::uint32_t key : cell->second) {
            if (mPointStamps[key] == stamp || key == a || key == b || (any && key >= found))
                continue;
            mPointStamps[key] = stamp;
            if (liesOn(mPoints[key], pa, pb)) {
                found = key;
                any = true;
            }
        }
    });
    return any;
}

void CadTinCollector::addSegment(Key a, Key b)
{
    // Pieces still to add, the next one on top: splitting (a, b) at c adds (a, c) before (c, b).
    std::vector<std::pair<Key, Key>> pending{{a, b}};
    while (!pending.empty()) {
        const auto [first, second] = pending.back();
        pending.pop_back();
        if (first == second || mSegmentPairs.count(pairKey(first, second)) != 0)
            continue;

        Key onIt = 0;
        if (pointOnSegment(first, second, onIt)) {
            pending.emplace_back(onIt, second);
            pending.emplace_back(first, onIt);
            continue;
        }

        std::vector<SegmentIt> near = segmentsNear(mPoints[first], mPoints[second]);
        std::sort(near.begin(), near.end(), [](const SegmentIt &l, const SegmentIt &r) { return l->order < r->order; });
        bool split = false;
        for (const SegmentIt &it : near) {
            const Key c = it->first;
            const Key d = it->second;
            if (c == first || c == second || d == first || d == second)
                continue;
            const Point &pa = mPoints[first];
            const Point &pb = mPoints[second];
            const Point &pc = mPoints[c];
            const Point &pd = mPoints[d];
            const QLineF ab(pa.x, pa.y, pb.x, pb.y);
            const QLineF cd(pc.x, pc.y, pd.x, pd.y);
            const double alpha = ab.angle();
            const double beta = cd.angle();
            if (std::abs(alpha - beta) < kParallelDegrees ||
                std::abs(alpha - std::fmod(beta + 180.0, 360.0)) < kParallelDegrees)
                continue;
            QPointF crossing;
            if (ab.intersects(cd, &crossing) != QLineF::BoundedIntersection)
                continue;
            Point x;
            x.x = float(crossing.x());
            x.y = float(crossing.y());
            x.z = float(0.5 * (heightAlong(x.x, x.y, pa, pb) + heightAlong(x.x, x.y, pc, pd)));
            x.colour = pa.colour;
            const Key e = addPoint(x);
            if (e != first && e != second) {
                pending.emplace_back(e, second);
                pending.emplace_back(first, e);
                split = true;
                break;
            }
        }
        if (split)
            continue;

        const double order = mSegments.empty() ? 0.0 : mSegments.back().order + 1.0;
        mSegments.push_back(Segment{first, second, order});
        registerSegment(std::prev(mSegments.end()));
    }
}

std::vector<std::pair<CadTinCollector::Key, CadTinCollector::Key>> CadTinCollector::segments() const
{
    std::vector<std::pair<Key, Key>> out;
    out.reserve(mSegments.size());
    for (const Segment &segment : mSegments)
        out.emplace_back(segment.first, segment.second);
    return out;
}
