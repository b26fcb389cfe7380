#pragma once

#include <Eigen/Core>

// The object coordinate system of DXF entities with an extrusion direction.
namespace Dxf {

// The arbitrary axes Ax, Ay of the unit extrusion direction n.
void arbitraryAxes(const Eigen::Vector3d &n, Eigen::Vector3d &ax, Eigen::Vector3d &ay);
// World coordinates of a point given in the object coordinate system of n.
Eigen::Vector3d ocsToWcs(const Eigen::Vector3d &n, const Eigen::Vector3d &point);
// Object coordinates of a world point for the direction n.
Eigen::Vector3d wcsToOcs(const Eigen::Vector3d &n, const Eigen::Vector3d &point);
// True when the unit direction n counts as +Z (relative precision 1/64).
bool isPlusZ(const Eigen::Vector3d &n);
// A DXF arc angle (degrees from the arbitrary X axis) in the convention of
// the geometry data's arcs (degrees in the plane that the shortest rotation
// of +Z onto n yields), in [0, 360).
double arcAngleFromDxf(const Eigen::Vector3d &n, double degrees);
// The inverse of arcAngleFromDxf, in [0, 360).
double arcAngleToDxf(const Eigen::Vector3d &n, double degrees);

} // namespace Dxf
