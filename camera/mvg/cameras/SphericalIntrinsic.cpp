#include "camera/mvg/cameras/SphericalIntrinsic.h"

#include <algorithm>
#include <cmath>

namespace mvg::cameras {

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

Eigen::Vector2d Intrinsic_Spherical::cam2ima(const Eigen::Vector2d &p) const
{
    const double size = std::max(w(), h());
    return Eigen::Vector2d(w() / 2.0 + size * p.x(), h() / 2.0 - size * p.y());
}

Eigen::Vector2d Intrinsic_Spherical::ima2cam(const Eigen::Vector2d &p) const
{
    const double size = std::max(w(), h());
    return Eigen::Vector2d((p.x() - w() / 2.0) / size, (h() / 2.0 - p.y()) / size);
}

Eigen::Vector3d Intrinsic_Spherical::operator()(const Eigen::Vector2d &pixel) const
{
    const Eigen::Vector2d angles = ima2cam(pixel) * kTwoPi;
    const double lon = angles.x(), lat = angles.y();
    return Eigen::Vector3d(std::cos(lat) * std::sin(lon), -std::sin(lat), std::cos(lat) * std::cos(lon));
}

Eigen::Vector2d Intrinsic_Spherical::project(const Eigen::Vector3d &point, bool) const
{
    const double lon = std::atan2(point.x(), point.z());
    const double lat = std::atan2(-point.y(), std::hypot(point.x(), point.z()));
    return cam2ima(Eigen::Vector2d(lon, lat) / kTwoPi);
}

} // namespace mvg::cameras
