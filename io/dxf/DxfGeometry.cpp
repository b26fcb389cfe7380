#include "io/dxf/DxfGeometry.h"

#include "model/cad/CadCircleGeometry.h"

#include <Eigen/Geometry>

#include <cmath>

namespace Dxf {
namespace {

constexpr double kDegrees = 180.0 / M_PI;

double wrapDegrees(double angle)
{
    double a = std::fmod(angle, 360.0);
    if (a < 0)
        a += 360.0;
    return a;
}

} // namespace

void arbitraryAxes(const Eigen::Vector3d &n, Eigen::Vector3d &ax, Eigen::Vector3d &ay)
{
    constexpr double limit = 1.0 / 64.0;
    if (std::abs(n.x()) < limit && std::abs(n.y()) < limit)
        ax = Eigen::Vector3d::UnitY().cross(n);
    else
        ax = Eigen::Vector3d::UnitZ().cross(n);
    const double length = ax.norm();
    if (length > 0)
        ax /= length;
    ay = n.cross(ax);
}

Eigen::Vector3d ocsToWcs(const Eigen::Vector3d &n, const Eigen::Vector3d &point)
{
    Eigen::Vector3d ax, ay;
    arbitraryAxes(n, ax, ay);
    return point.x() * ax + point.y() * ay + point.z() * n;
}

Eigen::Vector3d wcsToOcs(const Eigen::Vector3d &n, const Eigen::Vector3d &point)
{
    Eigen::Vector3d ax, ay;
    arbitraryAxes(n, ax, ay);
    return {point.dot(ax), point.dot(ay), point.dot(n)};
}

bool isPlusZ(const Eigen::Vector3d &n)
{
    return (n - Eigen::Vector3d::UnitZ()).squaredNorm() <= std::ldexp(1.0, -12) * std::min(n.squaredNorm(), 1.0);
}

double arcAngleFromDxf(const Eigen::Vector3d &n, double degrees)
{
    Eigen::Vector3d ax, ay;
    arbitraryAxes(n, ax, ay);
    const double a = degrees / kDegrees;
    const Eigen::Vector3d d = std::cos(a) * ax + std::sin(a) * ay;
    const Eigen::Vector3d local = CadUtils::rotationFromZ(n).inverse() * d;
    return wrapDegrees(std::atan2(local.y(), local.x()) * kDegrees);
}

double arcAngleToDxf(const Eigen::Vector3d &n, double degrees)
{
    const double a = degrees / kDegrees;
    const Eigen::Vector3d d = CadUtils::rotationFromZ(n) * Eigen::Vector3d(std::cos(a), std::sin(a), 0.0);
    Eigen::Vector3d ax, ay;
    arbitraryAxes(n, ax, ay);
    return wrapDegrees(std::atan2(d.dot(ay), d.dot(ax)) * kDegrees);
}

} // namespace Dxf
