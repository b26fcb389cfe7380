#pragma once

#include "model/HolmvarenPointCloud.h"

#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace korvenda::test {

// A surface sample with its true unit normal.
struct SurfacePoint
{
    Eigen::Vector3d position;
    Eigen::Vector3d normal;
};

// n points spread by area over a 20 m x 20 m rolling terrain with three
// boxes standing on it (walls facing x and y), each coordinate with Gaussian
// noise of the given deviation; site coordinates, fixed seed.
std::vector<SurfacePoint> boxedTerrainScan(std::size_t n, std::uint32_t seed, double noise);

// The points carried by move (project coordinates) into a cloud whose
// origin is origin; the normals are rotated and stored when withNormals.
HolmvarenPointCloud::Ptr cloudFrom(const std::vector<SurfacePoint> &points, const Eigen::Vector3d &origin,
                                   const Eigen::Matrix4d &move, bool withNormals);

// Rotation by degrees about axis through centre, followed by shift.
Eigen::Matrix4d rigidAbout(const Eigen::Vector3d &axis, double degrees, const Eigen::Vector3d &centre,
                           const Eigen::Vector3d &shift);

// The rotation angle of a rigid transformation, in degrees.
double rotationDegrees(const Eigen::Matrix4d &m);

} // namespace korvenda::test
