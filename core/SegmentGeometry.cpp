#include "core/SegmentGeometry.h"

#include <QtGlobal>

#include <cmath>

QPointF segmentUnitDirection2d(const QLineF &segment, bool flipY)
{
    double dx = segment.x1() - segment.x2();
    double dy = segment.y1() - segment.y2();
    const double lengthSquared = dx * dx + dy * dy;
    if (lengthSquared > 0.0) {
        const double length = std::sqrt(lengthSquared);
        dx /= length;
        dy /= length;
    }
    return QPointF(dx, flipY ? -dy : dy);
}

std::optional<Eigen::Vector3d> closestPointOnSegmentInterior(const Eigen::Vector3d &a, const Eigen::Vector3d &b,
                                                             const Eigen::Vector3d &p)
{
    const Eigen::Vector3d d = b - a;
    const double t = d.dot(p - a) / d.dot(d);
    if (!(t > 0.0 && t < 1.0))
        return std::nullopt;
    const Eigen::Vector3d foot = a + t * d;
    if (qFuzzyCompare(foot.x(), p.x()) && qFuzzyCompare(foot.y(), p.y()))
        return std::nullopt;
    return foot;
}

QPolygonF perpendicularMarkerPolyline(const QPointF &origin, const QPointF &u, const QPointF &v, double size)
{
    QPolygonF marker;
    marker.reserve(7);
    marker << origin << origin + size * u << origin + 2 * size * u << origin + size * u << origin + size * u + size * v
           << origin + size * v << origin + 2 * size * v;
    return marker;
}
