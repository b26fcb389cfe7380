#pragma once

#include "camera/mvg/Types.h"
#include "camera/mvg/sfm/Bundle_Adjustment.h"

#include <set>

namespace mvg::sfm {
struct SfM_Data;
}

// What the telemetry and GCP orientations share around their bundle adjustment.

// Intrinsics (all but the locked ones), rotations, centres and centre
// velocities, and tie points; the given use of control points and priors.
mvg::sfm::BundleAdjustmentOptimizeOptions orientationOptimizeOptions(const std::set<mvg::IndexT> &lockedIntrinsics,
                                                                     bool useControlPoints, double controlPointWeight,
                                                                     bool usePosePriors);

// Drops observations in views without a pose and tie points left with fewer
// than two, then, until stable, poses seen by fewer than minPointsPerPose
// tie-point observations together with tie points left with fewer than two.
void removeUnstableContent(mvg::sfm::SfM_Data &scene, unsigned minPointsPerPose = 30);
