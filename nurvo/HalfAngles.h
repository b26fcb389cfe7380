#pragma once

#include <Eigen/Core>
#include <Imath/half.h>

#include <cstdint>

// A stored normal: the angles a = atan2(x, z) and b = atan2(-y, sqrt(x^2 + z^2))
// in degrees, as IEEE 754 half-precision values (a first).
using HalfAngles = Eigen::Matrix<Imath::half, 2, 1>;

// Returns the encoded angles of a unit normal in the view's camera frame,
// a in the low and b in the high 16 bits (round to nearest, ties to even).
std::uint32_t normalToHalfAngles(const Eigen::Vector3f &normal);
// Returns the encoded angles of a unit normal as a pixel of a normal map.
HalfAngles normalToHalfAnglePair(const Eigen::Vector3f &normal);
// Returns the unit normal (sin a cos b, -sin b, cos a cos b) of angles in degrees.
Eigen::Vector3f normalFromHalfAngles(Imath::half a, Imath::half b);
