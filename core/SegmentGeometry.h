#pragma once

#include <Eigen/Core>

#include <QLineF>
#include <QPointF>
#include <QPolygonF>

#include <optional>

// Returns the unit direction from the segment's second point towards its
// first, with y negated when flipY; (0, 0) for a segment of zero length.
QPointF segmentUnitDirection2d(const QLineF &segment, bool flipY);

// Returns the foot of the perpendicular from p on segment a-b when it lies
// strictly inside the segment and differs from p in plan (x or y); nothing
// otherwise, also for a segment of zero length.
std::optional<Eigen::Vector3d> closestPointOnSegmentInterior(const Eigen::Vector3d &a, const Eigen::Vector3d &b,
                                                             const Eigen::Vector3d &p);

// Returns the seven points of a right-angle marker at origin with unit
// directions u and v and size s: both arms of length 2s and the small square.
QPolygonF perpendicularMarkerPolyline(const QPointF &origin, const QPointF &u, const QPointF &v, double size);
