#pragma once

#include <Eigen/Core>

#include <vector>

namespace mvg::geometry {

// The viewing volume of a pinhole camera as bounding half-spaces: a point p is inside when
// n . p + d >= 0 for every plane (n, d), stored as (n.x, n.y, n.z, d).
class Frustum
{
public:
    Frustum() = default;
    // Camera coordinates R (X - C); the four side planes pass through C and the image corners
    // (0, 0), (width, 0), (width, height), (0, height). A near plane is added for near > 0 and a
    // far plane for far > near.
    Frustum(int width, int height, const Eigen::Matrix3d &K, const Eigen::Matrix3d &R, const Eigen::Vector3d &C,
            double near, double far);

    bool contains(const Eigen::Vector3d &point) const;

    std::vector<Eigen::Vector4d> planes;
};

} // namespace mvg::geometry
