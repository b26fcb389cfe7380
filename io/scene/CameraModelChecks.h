#pragma once

#include "camera/Bundle.h"

#include <map>
#include <utility>

// Plausibility checks of an aligned bundle; read-only.

// True when an adjusted pinhole-family camera's focal length differs from its
// calibrated prior (a plain pinhole, or k1 not 0) by more than 5 % of the
// adjusted focal length.
bool isCameraModelOveradjusted(const Bundle &bundle);

// True when the horizontal extents of the ground control priors and of the
// telemetry priors are disjoint (never for a local bundle or an empty set).
// Extents are closed: positions on one axis-parallel line still overlap an
// extent they touch.
bool arePriorPositionsMisaligned(const std::map<Bundle::Id, Bundle::GroundControlPointPrior> &gcps,
                                 const std::map<Bundle::Id, PosePrior> &telemetry, bool local);
bool isPriorDataMisaligned(const Bundle &bundle);

// Returns (RMS, mean) of the reprojection errors of every tie-point
// observation, pixels; NaN without observations. Throws std::out_of_range for
// an observation of a view, or a view of a pose or intrinsic, that is missing.
std::pair<double, double> reprojectionErrorStatistics(const Bundle &bundle);
