#pragma once

#include "camera/Bundle.h"

#include <Eigen/Core>

#include <vector>

// Intersects the record's enabled observations in oriented views (rolling-shutter
// poses at each pixel's row time), then refines the point alone with every camera
// fixed, and writes it into record.position. Fewer than two usable observations,
// a point behind a camera or a non-finite point (parallel rays) give NaN and false;
// a failed refinement gives false and keeps the algebraic point.
bool triangulateLandmarks(const Bundle &bundle, Bundle::GroundControlPoint &record);

// Algebraic intersection of two or more rays: unit bearings in the camera frame
// and the 3 x 4 camera matrices at their pixels' times (no cheirality test).
// False when the eigen-decomposition fails; the point is at infinity (not
// finite) for parallel rays.
bool triangulateAlgebraic(const std::vector<Eigen::Vector3d> &bearings,
                          const std::vector<Eigen::Matrix<double, 3, 4>> &matrices, Eigen::Vector3d &point);
