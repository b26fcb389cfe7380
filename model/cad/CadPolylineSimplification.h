#pragma once

#include <QList>
#include <QVector3D>

#include <list>

namespace CadUtils {

using PointList = std::list<QVector3D>;

// Returns the points left by Ramer-Douglas-Peucker thinning with plan
// distances; a line whose last point repeats its first is split at the point
// farthest from its start first. The ends always survive, heights stay.
QList<QVector3D> simplifyPolyline(const QList<QVector3D> &points, double tolerance);
// Removes the points of [first, end) of list that the thinning drops.
void simplifyRange(PointList &list, PointList::iterator first, PointList::iterator end, double tolerance);
// Returns one pass of Chaikin's corner cutting.
QList<QVector3D> smoothPolyline(const QList<QVector3D> &points);
QList<QVector3D> pointListFromRange(PointList::const_iterator first, PointList::const_iterator end);

} // namespace CadUtils
