#include "model/cad/CadPolylineIntersect.h"

#include "model/cad/CadPolylineHelpers.h"

#include <Eigen/Geometry>
#include <Eigen/QR>

#include <QLineF>
#include <QPointF>

#include <cmath>

namespace CadUtils {

namespace {

constexpr double kParallelDeterminant = 1e-12;
constexpr double kBandLow = 0.99999;
constexpr double kBandHigh = 1.00001;

// The in-plane axes e1, e2 of the plane with normal n.
struct PlaneFrame
{
    Eigen::Vector3d e1;
    Eigen::Vector3d e2;

    explicit PlaneFrame(const Eigen::Vector3d &n)
    {
        Eigen::Vector3d axis = Eigen::Vector3d::UnitY();
        if (std::abs(n.dot(axis)) > 0.999) {
            axis = Eigen::Vector3d::UnitX();
            if (std::abs(n.dot(axis)) > 0.999)
                axis = Eigen::Vector3d::UnitZ();
        }
        e1 = axis - n * n.dot(axis);
        if (e1.squaredNorm() > 0.0)
            e1.normalize();
        e2 = n.cross(e1);
    }

    Eigen::Vector2d project(const QVector3D &p) const
    {
        const Eigen::Vector3d q(double(p.x()), double(p.y()), double(p.z()));
        return {e1.dot(q), e2.dot(q)};
    }
};

QPointF toPoint(const Eigen::Vector2d &p)
{
    return {p.x(), p.y()};
}

Eigen::Vector2d unitOrZero(const Eigen::Vector2d &d)
{
    return d.squaredNorm() > 0.0 ? Eigen::Vector2d(d / d.norm()) : d;
}

bool inEndBand(double t)
{
    return t > kBandLow && t < kBandHigh;
}

RenderUtility::SimplePoint simplePoint(const QVector3D &position)
{
    RenderUtility::SimplePoint point;
    point.position = position;
    return point;
}

// One end segment in plane coordinates.
struct PlaneSegment
{
    QVector3D fixed;
    QVector3D moving;
    Eigen::Vector2d p0;
    Eigen::Vector2d p1;

    PlaneSegment(const RenderUtility::PolylineSegment &segment, const PlaneFrame &frame)
        : fixed(segment.polyline.vertices[segment.from].position),
          moving(segment.polyline.vertices[segment.to].position), p0(frame.project(fixed)),
          p1(frame.project(moving))
    {
    }

    QLineF line() const { return {toPoint(p0), toPoint(p1)}; }

    // The new position of the moving vertex for the crossing x at parameter t.
    std::optional<RenderUtility::SimplePoint> newEnd(const Eigen::Vector2d &x, double t) const
    {
        if (inEndBand(t))
            return simplePoint(moving);
        return trimExtendIntersection(line(), toPoint(x), {simplePoint(fixed), simplePoint(moving)});
    }
};

bool validSegment(const RenderUtility::PolylineSegment &segment)
{
    const int n = segment.polyline.vertices.size();
    return segment.from >= 0 && segment.from < n && segment.to >= 0 && segment.to < n;
}

} // namespace

std::optional<std::pair<RenderUtility::SimplePoint, RenderUtility::SimplePoint>>
intersectPolylineEnds(RenderUtility::PolylineSegment &a, RenderUtility::PolylineSegment &b,
                      const Eigen::Vector3d &planeNormal, const QVector3D &pickOnA, const QVector3D &pickOnB)
{
    if (!validSegment(a) || !validSegment(b))
        return std::nullopt;
    const PlaneFrame frame(planeNormal);
    const PlaneSegment sa(a, frame);
    const PlaneSegment sb(b, frame);
    const Eigen::Vector2d dA = unitOrZero(sa.p1 - sa.p0);
    const Eigen::Vector2d dB = unitOrZero(sb.p1 - sb.p0);

    // Closest points of the lines p0A + s dA and p0B + u dB.
    Eigen::Matrix2d system;
    system << dA.dot(dA), -dA.dot(dB), dA.dot(dB), -dB.dot(dB);
    const Eigen::Vector2d offset = sa.p0 - sb.p0;
    const Eigen::Vector2d rhs(-offset.dot(dA), -offset.dot(dB));
    const Eigen::ColPivHouseholderQR<Eigen::Matrix2d> qr(system);
    if (qr.absDeterminant() < kParallelDeterminant)
        return std::nullopt;
    const Eigen::Vector2d su = qr.solve(rhs);
    const Eigen::Vector2d x = ((sa.p0 + su[0] * dA) + (sb.p0 + su[1] * dB)) / 2.0;

    const double tA = projectionParameter(toPoint(x), sa.line());
    const double tB = projectionParameter(toPoint(x), sb.line());
    if (inEndBand(tA) && inEndBand(tB))
        return std::nullopt;
    const bool twoA = a.polyline.vertices.size() == 2;
    const bool twoB = b.polyline.vertices.size() == 2;
    if (!inEndBand(tA) && !twoA && !(tA > 0.0))
        return std::nullopt;
    if (!twoB && !(tB > 0.0))
        return std::nullopt;

    if (twoA && projectionParameter(toPoint(frame.project(pickOnA)), sa.line()) > tA)
        std::swap(a.from, a.to);
    if (twoB && projectionParameter(toPoint(frame.project(pickOnB)), sb.line()) > tB)
        std::swap(b.from, b.to);

    const std::optional<RenderUtility::SimplePoint> endA = sa.newEnd(x, tA);
    const std::optional<RenderUtility::SimplePoint> endB = sb.newEnd(x, tB);
    if (!endA || !endB)
        return std::nullopt;
    return std::make_pair(*endA, *endB);
}

} // namespace CadUtils
