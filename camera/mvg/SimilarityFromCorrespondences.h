#pragma once

#include <Eigen/Core>

// Returns the 4 x 4 similarity (scale * rotation, translation) that carries
// source onto target (3 x N each, corresponding columns) in the least-squares
// sense, refined by Levenberg-Marquardt when refine is set. On failure (fewer
// than three points, a reflection, a vanishing scale) sets *ok (when given)
// to false and returns the identity; *ok is left untouched on success.
Eigen::Matrix4d similarityFromCorrespondences(const Eigen::Matrix3Xd &source, const Eigen::Matrix3Xd &target,
                                              bool refine, bool *ok = nullptr);
