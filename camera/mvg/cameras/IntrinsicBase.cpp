#include "camera/mvg/cameras/IntrinsicBase.h"

#include <cmath>

namespace mvg::cameras {

IntrinsicBase::IntrinsicBase(std::uint32_t width, std::uint32_t height)
    : mWidth(width), mHeight(height), mShutter(std::make_shared<GlobalShutter>(width, height))
{
}

Eigen::Vector2d IntrinsicBase::get_ud_pixel(const Eigen::Vector2d &pixel) const
{
    return cam2ima(remove_disto(ima2cam(pixel)));
}

Eigen::Vector2d IntrinsicBase::get_d_pixel(const Eigen::Vector2d &pixel) const
{
    return cam2ima(add_disto(ima2cam(pixel)));
}

Eigen::Vector3d IntrinsicBase::operator()(const Eigen::Vector2d &undistortedPixel) const
{
    return ima2cam(undistortedPixel).homogeneous().normalized();
}

Eigen::Vector2d IntrinsicBase::project(const Eigen::Vector3d &point, bool ignoreDistortion) const
{
    const Eigen::Vector2d plane = point.hnormalized();
    return cam2ima(have_disto() && !ignoreDistortion ? add_disto(plane) : plane);
}

Eigen::Vector2d IntrinsicBase::project(const geometry::Pose3 &pose, const Eigen::Vector3d &worldPoint,
                                       bool ignoreDistortion) const
{
    if (!pose.hasMotion() || !mShutter)
        return project(pose(worldPoint), ignoreDistortion);
    double lo = -1.0, hi = 1.0, mid = 0.0;
    for (;;) {
        mid = 0.5 * (lo + hi);
        const Eigen::Vector2d pixel = project(pose.transformAt(worldPoint, mid), ignoreDistortion);
        const double tp = mShutter->timeAtPixel(pixel);
        if (tp >= mid)
            lo = mid;
        else
            hi = mid;
        if (!(hi - lo > 1e-4 && std::abs(tp - mid) > 1e-4))
            break;
    }
    return project(pose.transformAt(worldPoint, mid), ignoreDistortion);
}

} // namespace mvg::cameras
