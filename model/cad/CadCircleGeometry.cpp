#include "model/cad/CadCircleGeometry.h"

#include "core/NumericHelpers.h"

#include <algorithm>
#include <cmath>

namespace CadUtils {

namespace {

constexpr float kTwoPiF = 6.2831855f;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

template <class Element> QVector3D pointAtAngle(const Element &element, float angleDegrees)
{
    const double radians = degreesToRadians(angleDegrees);
    const QVector3D offset(float(element.radius * std::cos(radians)), float(element.radius * std::sin(radians)),
                           0.0f);
    return element.center + extrusionRotation(element.extrusion_direction).rotatedVector(offset);
}

template <class Element> float angleOf(const Element &element, const QVector3D &point)
{
    const QQuaternion q = extrusionRotation(element.extrusion_direction);
    const QVector3D reference = element.center + q.rotatedVector(QVector3D(element.radius, 0.0f, 0.0f));
    const QVector3D a = (reference - element.center).normalized();
    const QVector3D b = QVector3D::crossProduct(element.extrusion_direction.normalized(), a);
    const QVector3D d = point - element.center;
    double angle = std::atan2(double(QVector3D::dotProduct(d, b)), double(QVector3D::dotProduct(d, a)));
    if (angle < 0.0)
        angle += kTwoPi;
    const float degrees = float(radiansToDegrees(angle));
    // A tiny negative angle lifted by 2*pi rounds to 360 in single precision.
    return degrees >= 360.0f ? 0.0f : degrees;
}

// Rotation that turns +Z onto n (n of unit length), as the arc construction builds it.
QQuaternion planeRotation(const QVector3D &n)
{
    const QVector3D c = QVector3D::crossProduct(QVector3D(0.0f, 0.0f, 1.0f), n);
    const float s = c.length();
    if (s < 1e-6f)
        return n.z() < 0.0f ? QQuaternion::fromAxisAndAngle(1.0f, 0.0f, 0.0f, 180.0f) : QQuaternion();
    return QQuaternion::fromAxisAndAngle(c.normalized(), float(radiansToDegrees(std::atan2(double(s), double(n.z())))));
}

float planeAngle(const QVector3D &point, const QVector3D &center, const QVector3D &u, const QVector3D &v)
{
    const QVector3D d = point - center;
    float a = std::atan2(QVector3D::dotProduct(d, v), QVector3D::dotProduct(d, u));
    if (a < 0.0f)
        a += kTwoPiF;
    return a;
}

HolmvarenGeometryData::Arc arcOnCircle(const HolmvarenGeometryData::Circle &circle)
{
    HolmvarenGeometryData::Arc arc;
    arc.center = circle.center;
    arc.radius = circle.radius;
    arc.extrusion_direction = circle.extrusion_direction;
    return arc;
}

void extendBox(const Eigen::Vector3d &p, Eigen::Vector3d &minimum, Eigen::Vector3d &maximum)
{
    minimum = minimum.cwiseMin(p);
    maximum = maximum.cwiseMax(p);
}

Eigen::Vector3d toEigen(const QVector3D &v) { return Eigen::Vector3d(v.x(), v.y(), v.z()); }

Eigen::Vector3d normalisedDirection(const QVector3D &direction)
{
    Eigen::Vector3d n = toEigen(direction);
    if (n.squaredNorm() > 0.0)
        n /= n.norm();
    return n;
}

} // namespace

Eigen::Quaterniond rotationFromZ(const Eigen::Vector3d &direction)
{
    const Eigen::Vector3d c(-direction.y(), direction.x(), 0.0);
    const double s = c.norm();
    if (s < 1e-6) {
        if (direction.z() < 0.0)
            return Eigen::Quaterniond(std::cos(kPi / 2.0), 1.0, 0.0, 0.0);
        return Eigen::Quaterniond::Identity();
    }
    const Eigen::Vector3d axis = c / s;
    const double angle = std::atan2(s, direction.z());
    const double sinHalf = std::sin(angle / 2.0);
    return Eigen::Quaterniond(std::cos(angle / 2.0), axis.x() * sinHalf, axis.y() * sinHalf, axis.z() * sinHalf);
}

QQuaternion extrusionRotation(const QVector3D &extrusionDirection)
{
    Eigen::Vector3d n = toEigen(extrusionDirection);
    if (n.squaredNorm() > 0.0)
        n /= n.norm();
    const Eigen::Quaterniond q = rotationFromZ(n);
    return QQuaternion(float(q.w()), float(q.x()), float(q.y()), float(q.z()));
}

QVector3D circlePointAtAngle(const HolmvarenGeometryData::Circle &circle, float angleDegrees)
{
    return pointAtAngle(circle, angleDegrees);
}

QVector3D circlePointAtAngle(const HolmvarenGeometryData::Arc &arc, float angleDegrees)
{
    return pointAtAngle(arc, angleDegrees);
}

float angleOfPoint(const HolmvarenGeometryData::Circle &circle, const QVector3D &point)
{
    return angleOf(circle, point);
}

float angleOfPoint(const HolmvarenGeometryData::Arc &arc, const QVector3D &point) { return angleOf(arc, point); }

std::optional<HolmvarenGeometryData::Circle> circleFromThreePoints(const QVector3D &p1, const QVector3D &p2,
                                                                   const QVector3D &p3)
{
    const QVector3D w1 = p2 - p1;
    const QVector3D w2 = p3 - p1;
    const QVector3D n = QVector3D::crossProduct(w1, w2).normalized();
    const QVector3D e1 = w1.normalized();
    const QVector3D e2 = QVector3D::crossProduct(n, e1).normalized();
    const float A = QVector3D::dotProduct(w1, e1);
    const float B = QVector3D::dotProduct(w1, e2);
    const float C = QVector3D::dotProduct(w2, e1);
    const float D = QVector3D::dotProduct(w2, e2);
    const float E = 2.0f * (A * D - B * C);
    if (!(std::fabs(E) >= 1e-6f))
        return std::nullopt;
    const float N = A * A + B * B;
    const float O = C * C + D * D;
    const float x = (D * N - B * O) / E;
    const float y = (O * A - N * C) / E;
    HolmvarenGeometryData::Circle circle;
    circle.center = p1 + x * e1 + y * e2;
    circle.radius = (circle.center - p1).length();
    circle.extrusion_direction = n;
    return circle;
}

std::optional<HolmvarenGeometryData::Circle> circleOnDiameter(const QVector3D &p, const QVector3D &q)
{
    const float radius = 0.5f * (q - p).length();
    if (!(radius >= 1e-6f))
        return std::nullopt;
    HolmvarenGeometryData::Circle circle;
    circle.center = (p + q) / 2.0f;
    circle.radius = radius;
    const QVector3D d = (q - p).normalized();
    const QVector3D z(0.0f, 0.0f, 1.0f);
    if (std::fabs(QVector3D::dotProduct(d, z)) > 0.999999f)
        circle.extrusion_direction = QVector3D(1.0f, 0.0f, 0.0f);
    else
        circle.extrusion_direction = QVector3D::crossProduct(d, QVector3D::crossProduct(z, d)).normalized();
    return circle;
}

std::optional<HolmvarenGeometryData::Circle> circleFromCenterAndPoint(const QVector3D &center,
                                                                      const QVector3D &point)
{
    return circleOnDiameter(2.0f * center - point, point);
}

std::optional<HolmvarenGeometryData::Arc> arcFromThreePoints(const QVector3D &p1, const QVector3D &p2,
                                                             const QVector3D &p3)
{
    const std::optional<HolmvarenGeometryData::Circle> circle = circleFromThreePoints(p1, p2, p3);
    if (!circle)
        return std::nullopt;

    QVector3D n = circle->extrusion_direction;
    for (int axis : {2, 1, 0}) {
        if (std::fabs(n[axis]) > 1e-6f) {
            if (n[axis] < 0.0f)
                n = -n;
            break;
        }
    }
    const QQuaternion rotation = planeRotation(n);
    const QVector3D u = rotation.rotatedVector(QVector3D(1.0f, 0.0f, 0.0f));
    const QVector3D v = rotation.rotatedVector(QVector3D(0.0f, 1.0f, 0.0f));

    const float a[3] = {planeAngle(p1, circle->center, u, v), planeAngle(p2, circle->center, u, v),
                        planeAngle(p3, circle->center, u, v)};
    float s[3] = {a[0], a[1], a[2]};
    std::sort(s, s + 3);
    const float g01 = s[1] - s[0];
    const float g12 = s[2] - s[1];
    const float g20 = kTwoPiF - s[2] + s[0];
    float start = 0.0f;
    float end = 0.0f;
    if (g01 >= g12 && g01 >= g20) {
        start = s[1];
        end = s[0] + kTwoPiF;
    } else if (g12 >= g01 && g12 >= g20) {
        start = s[2];
        end = s[1] + kTwoPiF;
    } else {
        start = s[0];
        end = s[2];
    }
    float mid = 0.0f;
    for (float candidate : a) {
        if (candidate < start)
            candidate += kTwoPiF;
        if (candidate > start && candidate < end) {
            mid = candidate;
            break;
        }
    }

    HolmvarenGeometryData::Arc arc = arcOnCircle(*circle);
    arc.extrusion_direction = n;
    arc.start_point_angle = float(radiansToDegrees(start));
    arc.mid_point_angle = float(radiansToDegrees(mid));
    arc.end_point_angle = float(radiansToDegrees(end));
    return arc;
}

std::optional<HolmvarenGeometryData::Arc> semicircleOnDiameter(const QVector3D &p, const QVector3D &q)
{
    const std::optional<HolmvarenGeometryData::Circle> circle = circleOnDiameter(p, q);
    if (!circle)
        return std::nullopt;
    const QQuaternion rotation = extrusionRotation(circle->extrusion_direction);
    const QVector3D u = rotation.rotatedVector(QVector3D(1.0f, 0.0f, 0.0f));
    const QVector3D v = rotation.rotatedVector(QVector3D(0.0f, 1.0f, 0.0f));
    const float start = planeAngle(q, circle->center, u, v);
    float end = planeAngle(p, circle->center, u, v);
    if (start >= end)
        end += kTwoPiF;
    const float mid = (start + end) / 2.0f;

    HolmvarenGeometryData::Arc arc = arcOnCircle(*circle);
    arc.start_point_angle = float(radiansToDegrees(start));
    arc.mid_point_angle = float(radiansToDegrees(mid));
    arc.end_point_angle = float(radiansToDegrees(end));
    return arc;
}

Eigen::Vector3d circleBoundingBox(const HolmvarenGeometryData::Circle &circle, Eigen::Vector3d &minimum,
                                  Eigen::Vector3d &maximum)
{
    const Eigen::Vector3d n = normalisedDirection(circle.extrusion_direction);
    Eigen::Vector3d extent;
    for (int i = 0; i < 3; ++i)
        extent[i] = double(circle.radius) * std::sqrt(std::max(0.0, 1.0 - n[i] * n[i]));
    const Eigen::Vector3d center = toEigen(circle.center);
    minimum = center - extent;
    maximum = center + extent;
    return (minimum + maximum) / 2.0;
}

Eigen::Vector3d arcBoundingBox(const HolmvarenGeometryData::Arc &arc, Eigen::Vector3d &minimum,
                               Eigen::Vector3d &maximum)
{
    const Eigen::Vector3d n = normalisedDirection(arc.extrusion_direction);
    const Eigen::Matrix3d r = rotationFromZ(n).toRotationMatrix();
    const Eigen::Vector3d rx = r.col(0);
    const Eigen::Vector3d ry = r.col(1);
    const Eigen::Vector3d center = toEigen(arc.center);
    const double radius = arc.radius;
    const auto pointAt = [&](double t) -> Eigen::Vector3d {
        return center + radius * (std::cos(t) * rx + std::sin(t) * ry);
    };

    const double ts = degreesToRadians(arc.start_point_angle);
    const double te = degreesToRadians(arc.end_point_angle);
    minimum = pointAt(ts);
    maximum = minimum;
    extendBox(pointAt(te), minimum, maximum);
    if (std::isfinite(ts) && std::isfinite(te)) {
        for (int axis = 0; axis < 3; ++axis) {
            const double theta = std::atan2(ry[axis], rx[axis]);
            for (double candidate : {theta, theta + kPi}) {
                // Stored angles stay within a few turns; far-off ones jump straight to the right turn.
                if (ts - candidate > 1000.0 * kTwoPi)
                    candidate += kTwoPi * (std::ceil((ts - candidate) / kTwoPi) - 1.0);
                while (candidate < ts)
                    candidate += kTwoPi;
                if (candidate <= te)
                    extendBox(pointAt(candidate), minimum, maximum);
            }
        }
    }
    return (minimum + maximum) / 2.0;
}

} // namespace CadUtils
