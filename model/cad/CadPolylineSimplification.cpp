#include "model/cad/CadPolylineSimplification.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace CadUtils {

namespace {

double planDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    const double lengthSquared = dx * dx + dy * dy;
    // The end distances only where they are the answer: this runs for every
    // point at every depth of the thinning.
    const auto nearerEnd = [&] { return std::min(std::hypot(px - ax, py - ay), std::hypot(px - bx, py - by)); };
    if (qFuzzyCompare(1.0 + lengthSquared, 1.0))
        return nearerEnd();
    const double t = ((px - ax) * dx + (py - ay) * dy) / lengthSquared;
    if (t >= 0.0 && t <= 1.0)
        return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
    return nearerEnd();
}

double planDistance(const QVector3D &p, const QVector3D &a, const QVector3D &b)
{
    return planDistance(p.x(), p.y(), a.x(), a.y(), b.x(), b.y());
}

} // namespace

void simplifyRange(PointList &list, PointList::iterator first, PointList::iterator end, double tolerance)
{
    if (std::distance(first, end) < 3)
        return;
    const PointList::iterator last = std::prev(end);
    const QVector3D a = *first;
    const QVector3D b = *last;
    PointList::iterator farthest = first;
    double largest = 0.0;
    for (PointList::iterator it = first; it != end; ++it) {
        const double distance = planDistance(*it, a, b);
        if (distance > largest) {
            largest = distance;
            farthest = it;
        }
    }
    // farthest stays at first only when every point lies on the segment: splitting there
    // would recurse on the same range for a negative tolerance.
    if (largest > tolerance && farthest != first) {
        simplifyRange(list, first, std::next(farthest), tolerance);
        simplifyRange(list, farthest, end, tolerance);
    } else {
        list.erase(std::next(first), last);
    }
}

QList<QVector3D> simplifyPolyline(const QList<QVector3D> &points, double tolerance)
{
    if (points.size() <= 2)
        return points;
    PointList list(points.begin(), points.end());
    if ((points.last() - points.first()).length() < 1e-8f) {
        PointList::iterator farthest = list.begin();
        float largest = 0.0f;
        for (PointList::iterator it = list.begin(); it != list.end(); ++it) {
            const float distance = (*it - list.front()).length();
            if (distance > largest) {
                largest = distance;
                farthest = it;
            }
        }
        simplifyRange(list, list.begin(), std::next(farthest), tolerance);
        simplifyRange(list, farthest, list.end(), tolerance);
    } else {
        simplifyRange(list, list.begin(), list.end(), tolerance);
    }
    return pointListFromRange(list.cbegin(), list.cend());
}

QList<QVector3D> smoothPolyline(const QList<QVector3D> &points)
{
    if (points.size() < 3)
        return points;
    const bool closed = points.last() == points.first();
    QList<QVector3D> result;
    result.reserve(2 * points.size());
    if (!closed)
        result.append(points.first());
    for (int i = 0; i + 1 < points.size(); ++i) {
        result.append(0.75f * points[i] + 0.25f * points[i + 1]);
        result.append(0.25f * points[i] + 0.75f * points[i + 1]);
    }
    result.append(closed ? result.first() : points.last());
    return result;
}

QList<QVector3D> pointListFromRange(PointList::const_iterator first, PointList::const_iterator end)
{
    QList<QVector3D> result;
    for (PointList::const_iterator it = first; it != end; ++it)
        result.append(*it);
    return result;
}

} // namespace CadUtils
