#include "camera/mvg/geometry/Frustum.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

namespace mvg::geometry {

Frustum::Frustum(int width, int height, const Eigen::Matrix3d &K, const Eigen::Matrix3d &R, const Eigen::Vector3d &C,
                 double near, double far)
{
    const Eigen::Matrix3d toWorld = R.transpose() * K.inverse();
    const double w = width, h = height;
    const Eigen::Vector3d corners[4] = {toWorld * Eigen::Vector3d(0, 0, 1), toWorld * Eigen::Vector3d(w, 0, 1),
                                        toWorld * Eigen::Vector3d(w, h, 1), toWorld * Eigen::Vector3d(0, h, 1)};
    const Eigen::Vector3d centre = toWorld * Eigen::Vector3d(w / 2, h / 2, 1);
    for (int i = 0; i < 4; ++i) {
        Eigen::Vector3d n = corners[i].cross(corners[(i + 1) % 4]).normalized();
        if (n.dot(centre) < 0)
            n = -n;
        planes.emplace_back(n.x(), n.y(), n.z(), -n.dot(C));
    }
    const Eigen::Vector3d forward = R.row(2).transpose().normalized();
    if (near > 0)
        planes.emplace_back(forward.x(), forward.y(), forward.z(), -forward.dot(C) - near);
    if (far > near)
        planes.emplace_back(-forward.x(), -forward.y(), -forward.z(), forward.dot(C) + far);
}

bool Frustum::contains(const Eigen::Vector3d &point) const
{
    for (const Eigen::Vector4d &plane : planes)
        if (plane.head<3>().dot(point) + plane.w() < 0)
            return false;
    return true;
}

} // namespace mvg::geometry
