#include "camera/mvg/multiview/Triangulation.h"

#include <Eigen/Geometry>
#include <Eigen/SVD>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mvg::multiview {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Works in the frame of camera 1: the ray of camera 0 is c + l0 * f0, that of camera 1 is l1 * f1,
// c being camera 0's centre. The depths come from the sine rule of the triangle (c, origin, X);
// the point is the midpoint of the two ray points weighted by inverse depth.
bool inverseDepthWeightedMidpoint(const Eigen::Matrix3d &R0, const Eigen::Vector3d &t0, const Eigen::Matrix3d &R1,
                                  const Eigen::Vector3d &t1, const Eigen::Vector3d &bearing0,
                                  const Eigen::Vector3d &bearing1, Eigen::Vector3d &X)
{
    const Eigen::Matrix3d R = R1 * R0.transpose(); // camera 0 frame to camera 1 frame
    const Eigen::Vector3d c = t1 - R * t0;         // camera 0's centre in camera 1's frame
    const Eigen::Vector3d f0 = (R * bearing0).normalized();
    const Eigen::Vector3d f1 = bearing1.normalized();

    const double p = f0.cross(f1).norm();
    const double q = f0.cross(c).norm();
    const double r = f1.cross(c).norm();
    if (!(p > 0.0) || !(q + r > 0.0))
    {
        X = Eigen::Vector3d::Constant(kNaN);
        return false;
    }
    const double l0 = r / p;
    const double l1 = q / p;
    // (l1 * (c + l0 f0) + l0 * (l1 f1)) / (l0 + l1), with l0 + l1 = (q + r) / p.
    const Eigen::Vector3d xCam1 = (q / (q + r)) * (c + l0 * (f0 + f1));
    X = R1.transpose() * (xCam1 - t1);

    // Adequacy: both depths positive must close the triangle better than any sign flip.
    const Eigen::Vector3d a = l0 * f0;
    const Eigen::Vector3d b = l1 * f1;
    const double positive = (c + a - b).squaredNorm();
    return positive < std::min({(c + a + b).squaredNorm(), (c - a - b).squaredNorm(), (c - a + b).squaredNorm()});
}

bool directLinearTransform(const Eigen::Matrix3d &R0, const Eigen::Vector3d &t0, const Eigen::Matrix3d &R1,
                           const Eigen::Vector3d &t1, const Eigen::Vector3d &bearing0, const Eigen::Vector3d &bearing1,
                           Eigen::Vector3d &X)
{
    Eigen::Matrix<double, 3, 4> P0, P1;
    P0 << R0, t0;
    P1 << R1, t1;
    Eigen::Vector4d homogeneous;
    TriangulateDLT(P0, bearing0, P1, bearing1, &homogeneous);
    X = homogeneous.head<3>() / homogeneous.w();
    // Parallel rays meet at infinity (w vanishes up to rounding).
    if (!(std::abs(homogeneous.w()) > 1e-12) || !X.allFinite())
        return false;
    return bearing0.dot(R0 * X + t0) > 0.0 && bearing1.dot(R1 * X + t1) > 0.0;
}

// Lee & Civera's angular-optimal two-view triangulation. In camera 1's frame, m0 = R f0 is the
// ray of camera 0 (from its centre t) and f1 that of camera 1 (from the origin). Each ray is
// moved onto the epipolar plane with normal n (n perpendicular to t); the corrected rays meet.
bool angularTriangulation(const Eigen::Matrix3d &R0, const Eigen::Vector3d &t0, const Eigen::Matrix3d &R1,
                          const Eigen::Vector3d &t1, const Eigen::Vector3d &bearing0, const Eigen::Vector3d &bearing1,
                          bool lInfinity, Eigen::Vector3d &X)
{
    X = Eigen::Vector3d::Constant(kNaN);
    const Eigen::Matrix3d R = R1 * R0.transpose();
    const Eigen::Vector3d t = t1 - R * t0;
    const Eigen::Vector3d m0 = (R * bearing0).normalized();
    const Eigen::Vector3d f1 = bearing1.normalized();
    const Eigen::Vector3d m0xt = m0.cross(t);
    const Eigen::Vector3d f1xt = f1.cross(t);

    Eigen::Vector3d g0 = m0;
    Eigen::Vector3d g1 = f1;
    if (!lInfinity)
    {
        // L1: move only the ray that needs the smaller correction, onto the other's plane.
        if (m0xt.norm() <= f1xt.norm())
        {
            const Eigen::Vector3d n1 = f1xt.normalized();
            g0 = m0 - m0.dot(n1) * n1;
        }
        else
        {
            const Eigen::Vector3d n0 = m0xt.normalized();
            g1 = f1 - f1.dot(n0) * n0;
        }
    }
    else
    {
        // L-infinity: the plane that moves both rays by equal (smallest) angles; of the two
        // planes with equal errors, take the one with the smaller error.
        const Eigen::Vector3d na = (m0xt + f1xt).normalized();
        const Eigen::Vector3d nb = (m0xt - f1xt).normalized();
        const double ea = std::max(std::abs(m0.dot(na)), std::abs(f1.dot(na)));
        const double eb = std::max(std::abs(m0.dot(nb)), std::abs(f1.dot(nb)));
        const Eigen::Vector3d n = (eb < ea) ? nb : na;
        g0 = m0 - m0.dot(n) * n;
        g1 = f1 - f1.dot(n) * n;
    }
    if (!g0.allFinite() || !g1.allFinite())
        return false;

    // t + l0 g0 = l1 g1.
    const Eigen::Vector3d z = g1.cross(g0);
    const double z2 = z.squaredNorm();
    if (!(z2 > 0.0))
        return false;
    const double l0 = z.dot(t.cross(g1)) / z2;
    const double l1 = z.dot(t.cross(g0)) / z2;
    const Eigen::Vector3d xCam1 = t + l0 * g0;
    X = R1.transpose() * (xCam1 - t1);
    return l0 > 0.0 && l1 > 0.0 && X.allFinite();
}

} // namespace

void TriangulateDLT(const Eigen::Matrix<double, 3, 4> &P1, const Eigen::Vector3d &x1,
                    const Eigen::Matrix<double, 3, 4> &P2, const Eigen::Vector3d &x2, Eigen::Vector4d *X)
{
    // The three rows of [x]x P per view (two are independent; all three keep bearings at any
    // angle to the optical axis well conditioned).
    Eigen::Matrix<double, 6, 4> design;
    design.row(0) = x1.y() * P1.row(2) - x1.z() * P1.row(1);
    design.row(1) = x1.z() * P1.row(0) - x1.x() * P1.row(2);
    design.row(2) = x1.x() * P1.row(1) - x1.y() * P1.row(0);
    design.row(3) = x2.y() * P2.row(2) - x2.z() * P2.row(1);
    design.row(4) = x2.z() * P2.row(0) - x2.x() * P2.row(2);
    design.row(5) = x2.x() * P2.row(1) - x2.y() * P2.row(0);
    const Eigen::JacobiSVD<Eigen::Matrix<double, 6, 4>> svd(design, Eigen::ComputeFullV);
    *X = svd.matrixV().col(3);
}

void TriangulateDLT(const Eigen::Matrix<double, 3, 4> &P1, const Eigen::Vector3d &x1,
                    const Eigen::Matrix<double, 3, 4> &P2, const Eigen::Vector3d &x2, Eigen::Vector3d *X)
{
    Eigen::Vector4d homogeneous;
    TriangulateDLT(P1, x1, P2, x2, &homogeneous);
    *X = homogeneous.head<3>() / homogeneous.w();
}

void TriangulateNView(const std::vector<Eigen::Matrix<double, 3, 4>> &projections,
                      const std::vector<Eigen::Vector3d> &bearings, Eigen::Vector4d *X)
{
    const Eigen::Index n = Eigen::Index(projections.size());
    Eigen::MatrixXd design(3 * n, 4);
    for (Eigen::Index i = 0; i < n; ++i)
    {
        const Eigen::Matrix<double, 3, 4> &P = projections[std::size_t(i)];
        const Eigen::Vector3d x = bearings[std::size_t(i)].normalized();
        design.row(3 * i) = x.y() * P.row(2) - x.z() * P.row(1);
        design.row(3 * i + 1) = x.z() * P.row(0) - x.x() * P.row(2);
        design.row(3 * i + 2) = x.x() * P.row(1) - x.y() * P.row(0);
    }
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(design, Eigen::ComputeFullV);
    *X = svd.matrixV().col(3);
}

bool Triangulate2View(const Eigen::Matrix3d &R0, const Eigen::Vector3d &t0, const Eigen::Matrix3d &R1,
                      const Eigen::Vector3d &t1, const Eigen::Vector3d &bearing0, const Eigen::Vector3d &bearing1,
                      Eigen::Vector3d &X, ETriangulationMethod method)
{
    switch (method)
    {
    case ETriangulationMethod::DIRECT_LINEAR_TRANSFORM:
        return directLinearTransform(R0, t0, R1, t1, bearing0, bearing1, X);
    case ETriangulationMethod::L1_ANGULAR:
        return angularTriangulation(R0, t0, R1, t1, bearing0, bearing1, false, X);
    case ETriangulationMethod::LINFINITY_ANGULAR:
        return angularTriangulation(R0, t0, R1, t1, bearing0, bearing1, true, X);
    case ETriangulationMethod::INVERSE_DEPTH_WEIGHTED_MIDPOINT:
        return inverseDepthWeightedMidpoint(R0, t0, R1, t1, bearing0, bearing1, X);
    }
    X = Eigen::Vector3d::Constant(kNaN);
    return false;
}

} // namespace mvg::multiview
