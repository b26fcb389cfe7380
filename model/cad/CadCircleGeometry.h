#pragma once

#include "model/cad/HolmvarenGeometryData.h"

#include <QQuaternion>
#include <QVector3D>

#include <Eigen/Geometry>

#include <optional>

// Circle and arc geometry. Angles are degrees, counter-clockwise as seen from
// the side the extrusion direction points to; angle 0 is the image of +X under
// the extrusion rotation. Degenerate input gives an empty optional; nothing throws.
namespace CadUtils {

// Returns the shortest rotation taking +Z onto the unit vector direction.
Eigen::Quaterniond rotationFromZ(const Eigen::Vector3d &direction);
// Returns rotationFromZ of the normalised extrusion direction, in single precision.
QQuaternion extrusionRotation(const QVector3D &extrusionDirection);

QVector3D circlePointAtAngle(const HolmvarenGeometryData::Circle &circle, float angleDegrees);
QVector3D circlePointAtAngle(const HolmvarenGeometryData::Arc &arc, float angleDegrees);
// Returns the angle of point about the element's centre, in [0, 360).
float angleOfPoint(const HolmvarenGeometryData::Circle &circle, const QVector3D &point);
float angleOfPoint(const HolmvarenGeometryData::Arc &arc, const QVector3D &point);

std::optional<HolmvarenGeometryData::Circle> circleFromThreePoints(const QVector3D &p1, const QVector3D &p2,
                                                                   const QVector3D &p3);
// Returns the circle with diameter pq in the plane through pq closest to horizontal.
std::optional<HolmvarenGeometryData::Circle> circleOnDiameter(const QVector3D &p, const QVector3D &q);
std::optional<HolmvarenGeometryData::Circle> circleFromCenterAndPoint(const QVector3D &center,
                                                                      const QVector3D &point);
// Returns the shorter arc of the circle through the three points that holds all of them.
std::optional<HolmvarenGeometryData::Arc> arcFromThreePoints(const QVector3D &p1, const QVector3D &p2,
                                                             const QVector3D &p3);
// Returns the half circle running counter-clockwise from q to p.
std::optional<HolmvarenGeometryData::Arc> semicircleOnDiameter(const QVector3D &p, const QVector3D &q);

// Axis-aligned boxes in double precision; each returns the box centre.
Eigen::Vector3d circleBoundingBox(const HolmvarenGeometryData::Circle &circle, Eigen::Vector3d &minimum,
                                  Eigen::Vector3d &maximum);
Eigen::Vector3d arcBoundingBox(const HolmvarenGeometryData::Arc &arc, Eigen::Vector3d &minimum,
                               Eigen::Vector3d &maximum);

} // namespace CadUtils
