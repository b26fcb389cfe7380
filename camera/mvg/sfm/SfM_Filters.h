#pragma once

#include "camera/mvg/Types.h"
#include "camera/mvg/matching/IndMatch.h"
#include "camera/mvg/sfm/SfM_Data.h"

#include <set>

namespace mvg::sfm {

// Returns the ids of the views whose intrinsic and pose are both defined and in the scene.
std::set<IndexT> Get_Valid_Views(const SfM_Data &scene);

// Keeps in matches only the pairs whose two view ids are both in viewIds.
void KeepOnlyReferencedElement(const std::set<IndexT> &viewIds, matching::PairWiseMatches &matches);

// Removes the observations whose reprojection error exceeds thresholdPixels (observations in
// views without a pose or intrinsic are kept), then the landmarks left with fewer than
// minTrackLength observations. Returns the number of observations removed.
IndexT RemoveOutliers_PixelResidualError(SfM_Data &scene, double thresholdPixels, unsigned minTrackLength = 2);

// Removes the landmarks whose largest angle between two observation rays is below
// minAngleDegrees (landmarks with fewer than two usable observations included). Returns the
// number of landmarks removed.
IndexT RemoveOutliers_AngleError(SfM_Data &scene, double minAngleDegrees);

// Repeatedly removes the poses seen by fewer than minPointsPerPose landmarks, with their
// observations, and the landmarks left with fewer than minPointsPerLandmark observations, until
// nothing changes. Returns whether something was removed.
bool eraseUnstablePosesAndObservations(SfM_Data &scene, IndexT minPointsPerPose = 6,
                                       IndexT minPointsPerLandmark = 2);

// Keeps only the landmarks of the largest connected component of views (views joined by a
// shared landmark; among equally large components the one holding the smallest view id).
// Returns whether landmarks were removed.
bool KeepLargestViewCCTracks(SfM_Data &scene);

} // namespace mvg::sfm
