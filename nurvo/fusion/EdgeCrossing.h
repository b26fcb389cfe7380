#pragma once

#include <Eigen/Core>

// Fraction along an edge from end a to end b where the value changes sign; -1 when both ends
// have the same sign bit, 0.5 for +0 and -0.
float edgeCrossing(float a, float b);

// Euclidean distance of two points in single precision (z, y, x squares summed in that order).
float segmentLength(const Eigen::Vector3f& p, const Eigen::Vector3f& q);
