#include "model/cad/CadGeometricTests.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace CadUtils {

namespace {

using P = QPointF;

double orient(const P &a, const P &b, const P &c)
{
    return (a.x() - c.x()) * (b.y() - c.y()) - (a.y() - c.y()) * (b.x() - c.x());
}

// Guigue-Devillers: p1 lies in the region of a vertex of the second triangle.
bool testVertex(const P &p1, const P &q1, const P &r1, const P &p2, const P &q2, const P &r2)
{
    if (orient(r2, p2, q1) >= 0.0) {
        if (orient(r2, q2, q1) <= 0.0) {
            if (orient(p1, p2, q1) > 0.0)
                return orient(p1, q2, q1) <= 0.0;
            if (orient(p1, p2, r1) >= 0.0)
                return orient(q1, r1, p2) >= 0.0;
            return false;
        }
        if (orient(p1, q2, q1) <= 0.0 && orient(r2, q2, r1) <= 0.0)
            return orient(q1, r1, q2) >= 0.0;
        return false;
    }
    if (orient(r2, p2, r1) >= 0.0) {
        if (orient(q1, r1, r2) >= 0.0)
            return orient(p1, p2, r1) >= 0.0;
        if (orient(q1, r1, q2) >= 0.0)
            return orient(r2, r1, q2) >= 0.0;
    }
    return false;
}

// Guigue-Devillers: p1 lies in the region of an edge of the second triangle.
bool testEdge(const P &p1, const P &q1, const P &r1, const P &p2, const P &, const P &r2)
{
    if (orient(r2, p2, q1) >= 0.0) {
        if (orient(p1, p2, q1) >= 0.0)
            return orient(p1, q1, r2) >= 0.0;
        if (orient(q1, r1, p2) >= 0.0)
            return orient(r1, p1, p2) >= 0.0;
        return false;
    }
    if (orient(r2, p2, r1) >= 0.0 && orient(p1, p2, r1) >= 0.0)
        return orient(p1, r1, r2) >= 0.0 || orient(q1, r1, r2) >= 0.0;
    return false;
}

Triangle2D counterClockwise(const Triangle2D &t)
{
    if (orient(t.a, t.b, t.c) < 0.0)
        return Triangle2D{t.a, t.c, t.b};
    return t;
}

} // namespace

Ray makeRay(const Eigen::Vector3d &origin, const Eigen::Vector3d &direction)
{
    Ray ray;
    ray.origin = origin;
    ray.direction = direction;
    for (int i = 0; i < 3; ++i) {
        ray.inverseDirection[i] = 1.0 / direction[i];
        ray.sign[i] = ray.inverseDirection[i] < 0.0 ? 1 : 0;
    }
    return ray;
}

bool ccwTrianglesOverlap(const Triangle2D &t1, const Triangle2D &t2)
{
    const P &p1 = t1.a, &q1 = t1.b, &r1 = t1.c;
    const P &p2 = t2.a, &q2 = t2.b, &r2 = t2.c;
    if (orient(p2, q2, p1) >= 0.0) {
        if (orient(q2, r2, p1) >= 0.0) {
            if (orient(r2, p2, p1) >= 0.0)
                return true;
            return testEdge(p1, q1, r1, p2, q2, r2);
        }
        if (orient(r2, p2, p1) >= 0.0)
            return testEdge(p1, q1, r1, r2, p2, q2);
        return testVertex(p1, q1, r1, p2, q2, r2);
    }
    if (orient(q2, r2, p1) >= 0.0) {
        if (orient(r2, p2, p1) >= 0.0)
            return testEdge(p1, q1, r1, q2, r2, p2);
        return testVertex(p1, q1, r1, q2, r2, p2);
    }
    return testVertex(p1, q1, r1, r2, p2, q2);
}

bool trianglesOverlap2D(const Triangle2D &t1, const Triangle2D &t2)
{
    return ccwTrianglesOverlap(counterClockwise(t1), counterClockwise(t2));
}

Box boxFromCorners(const Eigen::Vector3d &minimum, const Eigen::Vector3d &maximum) { return Box{minimum, maximum}; }

bool rayBoxIntersection(const Box &box, const Ray &ray, double &entry, double &exit)
{
    entry = std::numeric_limits<double>::quiet_NaN();
    exit = std::numeric_limits<double>::quiet_NaN();
    const Eigen::Vector3d *bounds[2] = {&box.minimum, &box.maximum};
    const Eigen::Vector3d &o = ray.origin;
    const Eigen::Vector3d &inv = ray.inverseDirection;

    double tmin = ((*bounds[ray.sign[0]]).x() - o.x()) * inv.x();
    const double tymax = ((*bounds[1 - ray.sign[1]]).y() - o.y()) * inv.y();
    if (tmin > tymax)
        return false;
    const double tymin = ((*bounds[ray.sign[1]]).y() - o.y()) * inv.y();
    double tmax = ((*bounds[1 - ray.sign[0]]).x() - o.x()) * inv.x();
    if (tymin > tmax)
        return false;
    tmin = std::max(tmin, tymin);
    const double tzmax = ((*bounds[1 - ray.sign[2]]).z() - o.z()) * inv.z();
    if (tmin > tzmax)
        return false;
    tmax = std::min(tymax, tmax);
    const double tzmin = ((*bounds[ray.sign[2]]).z() - o.z()) * inv.z();
    if (tmax < tzmin)
        return false;
    tmin = std::max(tmin, tzmin);
    tmax = std::min(tmax, tzmax);
    if (tmin < 0.0 && tmax < 0.0)
        return false;
    if (tmin > 0.0)
        entry = tmin;
    if (tmax > 0.0)
        exit = tmax;
    return true;
}

bool lineBoxIntersection(const Box &box, const Ray &ray, double &entry, double &exit)
{
    const Ray reversed = makeRay(ray.origin, -ray.direction);
    if (!rayBoxIntersection(box, ray, entry, exit)) {
        // The box lies wholly behind the origin: report where the line passes it, as
        // (negative) distances along the forward direction.
        double reversedEntry = 0.0;
        double reversedExit = 0.0;
        const bool hit = rayBoxIntersection(box, reversed, reversedEntry, reversedExit);
        entry = -reversedExit;
        exit = -reversedEntry;
        return hit;
    }
    if (std::isfinite(entry) && std::isfinite(exit))
        return true;
    double reversedEntry = 0.0;
    double reversedExit = 0.0;
    rayBoxIntersection(box, reversed, reversedEntry, reversedExit);
    entry = -reversedExit;
    return true;
}

void closestPointsOfLines(const Eigen::Vector3d &pointA, const Eigen::Vector3d &directionA,
                          const Eigen::Vector3d &pointB, const Eigen::Vector3d &directionB, Eigen::Vector3d &onA,
                          Eigen::Vector3d &onB)
{
    const Eigen::Vector3d &u = directionA;
    const Eigen::Vector3d &v = directionB;
    const Eigen::Vector3d p1 = pointA + u;
    const Eigen::Vector3d w = p1 - pointB;
    const double a = u.dot(u);
    const double b = u.dot(v);
    const double c = v.dot(v);
    const double d = u.dot(w);
    const double e = v.dot(w);
    const double denominator = a * c - b * b;
    double s = 0.0;
    double r = 0.0;
    if (denominator >= 1e-5) {
        s = (b * e - c * d) / denominator;
        r = (a * e - b * d) / denominator;
    } else {
        r = c < b ? d / b : e / c;
    }
    onA = p1 + s * u;
    onB = pointB + r * v;
}

int circleSegmentCount(float radius, float deviation)
{
    constexpr int kMinimum = 16;
    const float r = radius;
    const float d = deviation;
    const float h = std::sqrt(r * r - (r - d) * (r - d));
    const float angle = 2.0f * std::asin(h / r);
    const float n = std::ceil(float(6.283185307179586 / double(angle)));
    if (!(d > 0.0f) || !std::isfinite(n) || n >= 2147483647.0f || n <= -2147483648.0f)
        return kMinimum;
    return std::max(kMinimum, int(n));
}

double circleCircumference(double radius) { return radius * 6.283185307179586; }

} // namespace CadUtils
