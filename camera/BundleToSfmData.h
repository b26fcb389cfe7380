#pragma once

#include "camera/Bundle.h"
#include "camera/mvg/Types.h"
#include "camera/mvg/sfm/SfM_Data.h"

#include <QDir>

#include <set>

// Fills scene (in place; callers pass an empty one) from bundle: root path,
// views (ViewPriors for views with a pose prior), poses, intrinsics (clones
// with a fresh shutter model), and on request the tie points and the ground
// control points used for georeferencing. viewFilter (may be null) limits
// views and observations to its ids. usePriorIntrinsics takes every camera
// from intrinsics_prior. Adds the ids of locked intrinsics to lockedIntrinsics.
// Throws std::invalid_argument naming the record when one of its ids does not
// fit a 32-bit scene id (the undefined id included); scene is then untouched.
void bundleToSfmData(const QDir &imageFolder, const Bundle &bundle, const std::set<Bundle::Id> *viewFilter,
                     mvg::sfm::SfM_Data &scene, std::set<mvg::IndexT> &lockedIntrinsics, bool usePriorIntrinsics,
                     bool withLandmarks, bool withControlPoints);

// Returns the view priors of a pose prior (ids, path and size left at their defaults).
mvg::sfm::ViewPriors viewPriorsOf(const PosePrior &prior);
