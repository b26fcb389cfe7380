#include "model/cad/CadArcEditing.h"

#include "model/cad/CadCircleGeometry.h"

#include <cmath>

namespace CadUtils {

namespace {

constexpr float kMinRadius = 1e-4f;
constexpr float kMinAngle = 0.01f;

bool sameAngle(float a, float b) { return std::fabs(std::remainder(a - b, 360.0f)) <= 1e-4f; }

} // namespace

std::optional<HolmvarenGeometryData::Arc> openCircleAt(const HolmvarenGeometryData::Circle &circle,
                                                       const QVector3D &point)
{
    if (!(circle.radius > kMinRadius))
        return std::nullopt;
    const float a = angleOfPoint(circle, point);
    return arcLike(circle, a, a + 180.0f, a + 360.0f - kMinAngle);
}

std::optional<std::pair<HolmvarenGeometryData::Arc, HolmvarenGeometryData::Arc>>
arcSegments(const HolmvarenGeometryData::Circle &circle, const QVector3D &point1, const QVector3D &point2)
{
    if (!(circle.radius > kMinRadius))
        return std::nullopt;
    const float a1 = angleOfPoint(circle, point1);
    const float a2 = angleOfPoint(circle, point2);
    const float difference = std::fabs(a1 - a2);
    if (difference < kMinAngle || std::fabs(difference - 360.0f) < kMinAngle)
        return std::nullopt;
    const float g = (a2 < a1 ? a2 + 360.0f : a2) - a1;
    const HolmvarenGeometryData::Arc a = arcLike(circle, a1, a1 + g / 2.0f, a1 + g);
    const HolmvarenGeometryData::Arc b = arcLike(circle, a2, a2 + (360.0f - g) / 2.0f, a2 + 360.0f - g);
    if (360.0f - g >= g)
        return std::make_pair(a, b);
    return std::make_pair(b, a);
}

std::optional<std::pair<HolmvarenGeometryData::Arc, HolmvarenGeometryData::Arc>>
splitArcAt(const HolmvarenGeometryData::Arc &arc, const QVector3D &point)
{
    if (!(arc.radius > kMinRadius))
        return std::nullopt;
    const float s = arc.start_point_angle;
    float e = arc.end_point_angle;
    if (s > e)
        e += 360.0f;
    if (!(e - s > kMinAngle))
        return std::nullopt;
    float reducedStart = std::fmod(s, 360.0f);
    if (reducedStart < 0.0f)
        reducedStart += 360.0f;
    float d = angleOfPoint(arc, point) - reducedStart;
    if (d < 0.0f)
        d += 360.0f;
    if (d <= kMinAngle || d >= (e - s) - kMinAngle)
        return std::nullopt;
    return std::make_pair(arcLike(arc, s, s + d / 2.0f, s + d), arcLike(arc, s + d, (s + d + e) / 2.0f, e));
}

std::optional<HolmvarenGeometryData::Arc> joinArcs(const HolmvarenGeometryData::Arc &arc1,
                                                   const HolmvarenGeometryData::Arc &arc2)
{
    if (!((arc2.center - arc1.center).length() < 1e-4f))
        return std::nullopt;
    if (!(std::fabs(arc1.radius - arc2.radius) <= 1e-4f))
        return std::nullopt;
    const QVector3D &n1 = arc1.extrusion_direction;
    const QVector3D &n2 = arc2.extrusion_direction;
    if (!(QVector3D::crossProduct(n1, n2).length() <= 1e-4f * n1.length() * n2.length()))
        return std::nullopt;
    const float sweep1 = arc1.end_point_angle - arc1.start_point_angle;
    const float sweep2 = arc2.end_point_angle - arc2.start_point_angle;
    if (!(sweep1 + sweep2 <= 360.01f))
        return std::nullopt;

    const bool oneIntoTwo = pointsCoincide(circlePointAtAngle(arc1, arc1.end_point_angle),
                                           circlePointAtAngle(arc2, arc2.start_point_angle));
    const bool twoIntoOne = pointsCoincide(circlePointAtAngle(arc2, arc2.end_point_angle),
                                           circlePointAtAngle(arc1, arc1.start_point_angle));
    HolmvarenGeometryData::Arc joined = arc1;
    if (oneIntoTwo && twoIntoOne) {
        joined.mid_point_angle = arc1.start_point_angle + 180.0f;
        joined.end_point_angle = arc1.start_point_angle + 360.0f;
    } else if (oneIntoTwo) {
        joined.mid_point_angle = arc1.end_point_angle;
        joined.end_point_angle = arc1.start_point_angle + sweep1 + sweep2;
    } else if (twoIntoOne) {
        joined.start_point_angle = arc2.start_point_angle;
        joined.mid_point_angle = arc2.end_point_angle;
        joined.end_point_angle = arc2.start_point_angle + sweep1 + sweep2;
    } else {
        return std::nullopt;
    }
    return joined;
}

float arcPointAtAngle(HolmvarenGeometryData::Arc &arc, const QVector3D &position, float angle)
{
    float others[2];
    if (sameAngle(angle, arc.start_point_angle)) {
        others[0] = arc.mid_point_angle;
        others[1] = arc.end_point_angle;
    } else if (sameAngle(angle, arc.mid_point_angle)) {
        others[0] = arc.start_point_angle;
        others[1] = arc.end_point_angle;
    } else if (sameAngle(angle, arc.end_point_angle)) {
        others[0] = arc.start_point_angle;
        others[1] = arc.mid_point_angle;
    } else {
        return angle;
    }
    const std::optional<HolmvarenGeometryData::Arc> rebuilt = arcFromThreePoints(
        position, circlePointAtAngle(arc, others[0]), circlePointAtAngle(arc, others[1]));
    if (!rebuilt)
        return angle;
    copyArcGeometry(arc, *rebuilt);

    const float toStart = (circlePointAtAngle(arc, arc.start_point_angle) - position).length();
    const float toMid = (circlePointAtAngle(arc, arc.mid_point_angle) - position).length();
    const float toEnd = (circlePointAtAngle(arc, arc.end_point_angle) - position).length();
    if (toStart <= toMid && toStart <= toEnd)
        return arc.start_point_angle;
    if (toMid <= toEnd)
        return arc.mid_point_angle;
    return arc.end_point_angle;
}

void copyCircleGeometry(HolmvarenGeometryData::Circle &target, const HolmvarenGeometryData::Circle &source)
{
    target.center = source.center;
    target.radius = source.radius;
    target.extrusion_direction = source.extrusion_direction;
}

void copyArcGeometry(HolmvarenGeometryData::Arc &target, const HolmvarenGeometryData::Arc &source)
{
    target.center = source.center;
    target.radius = source.radius;
    target.extrusion_direction = source.extrusion_direction;
    target.start_point_angle = source.start_point_angle;
    target.mid_point_angle = source.mid_point_angle;
    target.end_point_angle = source.end_point_angle;
}

bool isFullCircle(const HolmvarenGeometryData::Arc &arc)
{
    return arc.end_point_angle - arc.start_point_angle >= 359.99f;
}

bool pointsCoincide(const QVector3D &a, const QVector3D &b) { return (a - b).length() < 1e-4f; }

} // namespace CadUtils
