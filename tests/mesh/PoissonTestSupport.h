#pragma once

#include "model/HolmvarenPointCloud.h"

#include <Eigen/Core>

#include <cmath>
#include <memory>

namespace korvenda::test {

// n points spread evenly over the sphere of radius r around centre (local
// coordinates), class 2, colour (200, 100, 7), with outward normals of
// length normalLength; normals flag set.
inline HolmvarenPointCloud::Ptr sphereCloud(int n, double r, const Eigen::Vector3d &centre, const Origin &origin,
                                            float normalLength = 1.0f)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->setOrigin(origin);
    const double golden = std::acos(-1.0) * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        const double z = 1.0 - 2.0 * (i + 0.5) / n, ring = std::sqrt(1.0 - z * z);
        const Eigen::Vector3d u(ring * std::cos(golden * i), ring * std::sin(golden * i), z);
        const Eigen::Vector3d p = centre + r * u;
        PointXYZRGBL point;
        point.x = float(p.x()), point.y = float(p.y()), point.z = float(p.z());
        point.normalX = float(u.x()) * normalLength;
        point.normalY = float(u.y()) * normalLength;
        point.normalZ = float(u.z()) * normalLength;
        point.red = 200, point.green = 100, point.blue = 7;
        point.setCode(2);
        cloud->addPoint(point, false);
    }
    cloud->resetHistory();
    cloud->setHasNormals(true);
    return cloud;
}

} // namespace korvenda::test
