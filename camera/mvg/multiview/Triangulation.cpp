#include "camera/mvg/multiview/Triangulation.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace mvg::multiview {
namespace {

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
        X = Eigen::Vector3d::Constant(std::numeric_limits<double>::quiet_NaN());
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

} // namespace

bool Triangulate2View(const Eigen::Matrix3d &R0, const Eigen::Vector3d &t0, const Eigen::Matrix3d &R1,
                      const Eigen::Vector3d &t1, const Eigen::Vector3d &bearing0, const Eigen::Vector3d &bearing1,
                      Eigen::Vector3d &X, ETriangulationMethod method)
{
    if (method == ETriangulationMethod::INVERSE_DEPTH_WEIGHTED_MIDPOINT)
        return inverseDepthWeightedMidpoint(R0, t0, R1, t1, bearing0, bearing1, X);
    throw std::invalid_argument("Triangulate2View: method " + std::to_string(static_cast<int>(method)) +
                                " is not available");
}

} // namespace mvg::multiview
