#pragma once

#include "dense/Frame.h"

#include <Eigen/Core>

#include <cstddef>
#include <functional>

// Quaternion (x, y, z, w) of a rotation matrix by the trace method.
Eigen::Vector4d quaternionFromRotation(const Eigen::Matrix3d &m);
// Rotation matrix of a unit quaternion (x, y, z, w).
Eigen::Matrix3d rotationFromQuaternion(const Eigen::Vector4d &q);

// One point-to-plane solve over the poses of every frame from the pairs of
// the current round, each frame pair with its soft-L1 loss scale; fixed
// frames stay constant. A pair whose points or target normal are not finite
// is left out (one such residual would fail every evaluation); skippedPairs,
// when given, receives their count. Writes back the poses of the free frames
// that have usable pairs, and returns true; returns false, with every pose as
// it was, when the solver fails, its cost is not finite or it leaves a
// non-finite parameter, and before any solve when a pose or the loss scale of
// a frame pair with pairs is not finite (or not positive). Runs on the
// calling thread with one solver thread. When halted is given and answers
// true between two solver iterations, the solve is abandoned and false returned.
bool solvePoses(Frame::List &frames, const std::function<bool()> &halted = {}, std::size_t *skippedPairs = nullptr);
