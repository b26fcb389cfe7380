#include "view/cad/IntersectionGrouper.h"

#include "view/cad/CadEvents.h"
#include "view/cad/SnapperOptions.h"

#include <Eigen/Dense>

#include <cmath>

namespace cad {

namespace {

Eigen::Vector3d scenePoint(const LineEventBase &x, const RenderUtility::SimplePoint &p)
{
    return Eigen::Vector3d(x.origin.x, x.origin.y, x.origin.z)
           + Eigen::Vector3d(double(p.position.x()), double(p.position.y()), double(p.position.z()));
}

Eigen::Vector3d unitOrSame(const Eigen::Vector3d &v)
{
    return v.squaredNorm() > 0.0 ? Eigen::Vector3d(v / v.norm()) : v;
}

bool allBelow(const Eigen::Vector3d &v, double limit)
{
    return std::abs(v.x()) < limit && std::abs(v.y()) < limit && std::abs(v.z()) < limit;
}

// The crossing point of e and f, or false when they are parallel, skew or degenerate.
bool crossing(const LineEventBase &e, const LineEventBase &f, Eigen::Vector3d &point)
{
    const Eigen::Vector3d eA = scenePoint(e, e.lineStart), eB = scenePoint(e, e.lineEnd);
    const Eigen::Vector3d fA = scenePoint(f, f.lineStart), fB = scenePoint(f, f.lineEnd);
    const Eigen::Vector3d dE = unitOrSame(eB - eA), dF = unitOrSame(fB - fA);

    const double parallelLimit = double(1e-4f);
    if (allBelow(dE + dF, parallelLimit) || allBelow(dE - dF, parallelLimit))
        return false;

    // The plane through fA, eA and eB (Eigen's three-point hyperplane).
    const Eigen::Vector3d u = eA - fA, w = eB - fA;
    Eigen::Vector3d n = u.cross(w);
    const double nNorm = n.norm();
    if (nNorm <= u.norm() * w.norm() * std::ldexp(1.0, -52)) {
        Eigen::Matrix<double, 2, 3> m;
        m.row(0) = u.transpose();
        m.row(1) = w.transpose();
        Eigen::JacobiSVD<Eigen::Matrix<double, 2, 3>> svd(m, Eigen::ComputeFullV);
        n = svd.matrixV().col(2);
    } else {
        n /= nNorm;
    }
    if (!(std::abs(n.dot(fB) - n.dot(fA)) < 1e-5))
        return false;

    Eigen::Matrix2d M;
    M << dE.dot(dE), -dE.dot(dF), dE.dot(dF), -dF.dot(dF);
    const Eigen::Vector2d r(-dE.dot(eA - fA), -dF.dot(eA - fA));
    const Eigen::ColPivHouseholderQR<Eigen::Matrix2d> qr(M);
    if (!(qr.absDeterminant() >= 1e-12))
        return false;
    const Eigen::Vector2d ts = qr.solve(r);
    point = ((eA + ts(0) * dE) + (fA + ts(1) * dF)) / 2.0;
    return true;
}

GeomdataIntersectionEvent *makeIntersection(const LineEventBase &e, const LineEventBase &f,
                                            const Eigen::Vector3d &point)
{
    RenderUtility::SimplePoint position;
    position.position = QVector3D(float(point.x() - e.origin.x), float(point.y() - e.origin.y),
                                  float(point.z() - e.origin.z));
    const float score = (f.score + e.score) * 0.5f;
    return new GeomdataIntersectionEvent(e.type(), position, e.origin, score, e.modifiers, &e, &f);
}

} // namespace

QList<QEvent *> IntersectionGrouper::addIntersections(const QList<QEvent *> &events) const
{
    QList<QEvent *> result = events;
    if (!options || !options->useUCS())
        return result;
    QList<const LineEventBase *> lines;
    for (const QEvent *event : events) {
        if (const auto *line = dynamic_cast<const LineEventBase *>(event))
            lines.append(line);
    }
    for (const LineEventBase *e : lines) {
        for (const LineEventBase *f : lines) {
            if (e == f)
                continue;
            // Made once per pair and kept by e, so a repeated selection on the
            // same cluster neither leaks nor allocates again.
            auto known = e->intersections.find(f);
            if (known != e->intersections.end()) {
                if (known->second)
                    result.append(known->second.get());
                continue;
            }
            Eigen::Vector3d point;
            GeomdataIntersectionEvent *made = crossing(*e, *f, point) ? makeIntersection(*e, *f, point) : nullptr;
            e->intersections[f].reset(made);
            if (made)
                result.append(made);
        }
    }
    return result;
}

} // namespace cad
