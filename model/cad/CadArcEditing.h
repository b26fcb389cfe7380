#pragma once

#include "model/cad/HolmvarenGeometryData.h"

#include <QVector3D>

#include <optional>
#include <utility>

// Editing of circles and arcs in single precision, angles in degrees. Only the
// angle of a given point about the centre counts, except for arcPointAtAngle.
// Operations that refuse return an empty optional; nothing throws.
namespace CadUtils {

// Returns a new arc (uid -1) with element's layer, colour, line weight, centre,
// radius and extrusion direction (element is a circle or an arc) at the given angles.
template <class Element>
HolmvarenGeometryData::Arc arcLike(const Element &element, float start, float mid, float end)
{
    HolmvarenGeometryData::Arc arc;
    arc.layer_id = element.layer_id;
    arc.color = element.color;
    arc.line_weight = element.line_weight;
    arc.center = element.center;
    arc.radius = element.radius;
    arc.extrusion_direction = element.extrusion_direction;
    arc.start_point_angle = start;
    arc.mid_point_angle = mid;
    arc.end_point_angle = end;
    return arc;
}

// Returns the arc covering the circle except 0.01 degrees, starting at point.
std::optional<HolmvarenGeometryData::Arc> openCircleAt(const HolmvarenGeometryData::Circle &circle,
                                                       const QVector3D &point);
// Returns the two arcs between the points, the shorter first.
std::optional<std::pair<HolmvarenGeometryData::Arc, HolmvarenGeometryData::Arc>>
arcSegments(const HolmvarenGeometryData::Circle &circle, const QVector3D &point1, const QVector3D &point2);
// Returns the part of the arc before the point, then the part after it.
std::optional<std::pair<HolmvarenGeometryData::Arc, HolmvarenGeometryData::Arc>>
splitArcAt(const HolmvarenGeometryData::Arc &arc, const QVector3D &point);
// Returns the two arcs of one circle joined end to start; it carries arc1's uid and attributes.
std::optional<HolmvarenGeometryData::Arc> joinArcs(const HolmvarenGeometryData::Arc &arc1,
                                                   const HolmvarenGeometryData::Arc &arc2);
// Moves the defining point at angle to position and rebuilds the arc in place;
// returns the angle of the moved point in the changed arc (angle when unchanged).
float arcPointAtAngle(HolmvarenGeometryData::Arc &arc, const QVector3D &position, float angle);
void copyCircleGeometry(HolmvarenGeometryData::Circle &target, const HolmvarenGeometryData::Circle &source);
void copyArcGeometry(HolmvarenGeometryData::Arc &target, const HolmvarenGeometryData::Arc &source);
bool isFullCircle(const HolmvarenGeometryData::Arc &arc);
bool pointsCoincide(const QVector3D &a, const QVector3D &b);

} // namespace CadUtils
