#include "model/PolygonPointProvider.h"

#include <algorithm>
#include <cmath>

#include <QLineF>
#include <QtGlobal>

namespace {

// Qt's float comparison, without its special case for zero.
bool sameFloat(double a, double b)
{
    const float fa = float(a);
    const float fb = float(b);
    return std::abs(fa - fb) * 100000.f <= std::min(std::abs(fa), std::abs(fb));
}

bool samePoint(const PolygonPointProvider::Point &a, const PolygonPointProvider::Point &b)
{
    return sameFloat(a[0], b[0]) && sameFloat(a[1], b[1]);
}

double distance(const PolygonPointProvider::Point &a, const PolygonPointProvider::Point &b)
{
    return std::hypot(b[0] - a[0], b[1] - a[1]);
}

QLineF line(const PolygonPointProvider::Point &a, const PolygonPointProvider::Point &b)
{
    return QLineF(a[0], a[1], b[0], b[1]);
}

// Directions closer than this (degrees) count as parallel.
constexpr double AngleTolerance = 0.01;
constexpr double LengthTolerance = 1e-12;

} // namespace

PolygonPointProvider::PolygonPointProvider(const QPolygonF &polygon)
{
    const int n = polygon.size();
    if (n == 0)
        return;
    const auto at = [&](int i) { return Point{polygon[i].x(), polygon[i].y()}; };
    if (polygon.isClosed()) {
        for (int k = 1; k < n; ++k) {
            const std::size_t e = addPoint(at(k));
            const std::size_t s = addPoint(at(k - 1));
            addSegment(s, e);
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const std::size_t e = addPoint(at((i + 1) % n));
            const std::size_t s = addPoint(at(i));
            addSegment(s, e);
        }
    }
    mEdges = std::move(mSegments);
    mSegments.clear();
}

bool PolygonPointProvider::liesOn(const Point &p, const Point &a, const Point &b) const
{
    const double dx = b[0] - a[0];
    const double dy = b[1] - a[1];
    const double length2 = dx * dx + dy * dy;
    if (qFuzzyCompare(length2 + 1.0, 1.0))
        return false;
    const double t = (dx * (p[0] - a[0]) + dy * (p[1] - a[1])) / length2;
    return t >= 0.0 && t <= 1.0 && samePoint(Point{a[0] + t * dx, a[1] + t * dy}, p);
}

std::size_t PolygonPointProvider::addPoint(const Point &p)
{
    for (std::size_t i = 0; i < mPoints.size(); ++i) {
        if (samePoint(mPoints[i], p))
            return i;
    }
    const std::size_t index = mPoints.size();
    mPoints.push_back(p);
    for (std::size_t k = 0; k < mSegments.size(); ++k) {
        const auto [a, b] = mSegments[k];
        if (!liesOn(p, mPoints[a], mPoints[b]))
            continue;
        mSegments[k] = {a, index};
        mSegments.insert(mSegments.begin() + std::ptrdiff_t(k), {index, b});
        ++k;
    }
    return index;
}

void PolygonPointProvider::addSegment(std::size_t s, std::size_t e)
{
    if (s == e)
        return;
    for (const auto &segment : mSegments) {
        if ((segment.first == s && segment.second == e) || (segment.first == e && segment.second == s))
            return;
    }
    const double length = distance(mPoints[s], mPoints[e]);
    if (!std::isfinite(length) || length <= LengthTolerance)
        return;
    for (std::size_t i = 0; i < mPoints.size(); ++i) {
        if (i == s || i == e || !liesOn(mPoints[i], mPoints[s], mPoints[e]))
            continue;
        const double sp = distance(mPoints[s], mPoints[i]);
        const double pe = distance(mPoints[i], mPoints[e]);
        if (std::isfinite(sp) && std::isfinite(pe) && sp < length - LengthTolerance && pe < length - LengthTolerance) {
            addSegment(s, i);
            addSegment(i, e);
            return;
        }
    }
    const QLineF se = line(mPoints[s], mPoints[e]);
    for (std::size_t k = 0; k < mSegments.size(); ++k) {
        const auto [c, d] = mSegments[k];
        if (c == s || c == e || d == s || d == e)
            continue;
        const QLineF cd = line(mPoints[c], mPoints[d]);
        if (std::abs(se.angle() - cd.angle()) < AngleTolerance
            || std::abs(se.angle() - std::fmod(cd.angle() + 180.0, 360.0)) < AngleTolerance)
            continue;
        QPointF crossing;
        if (se.intersects(cd, &crossing) != QLineF::BoundedIntersection)
            continue;
        const std::size_t x = addPoint(Point{crossing.x(), crossing.y()});
        if (x != s && x != e) {
            addSegment(s, x);
            addSegment(x, e);
            return;
        }
    }
    mSegments.emplace_back(s, e);
}
