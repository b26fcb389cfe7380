#pragma once

#include "camera/Bundle.h"
#include "camera/mvg/Types.h"
#include "camera/mvg/sfm/SfM_Data.h"

#include <QString>

#include <set>

// Adds an openMVG scene to the bundle: views, intrinsic priors (created when
// missing) and adjusted intrinsics, poses, landmarks, pose priors of views
// with priors, and control points as ground control points whose positions
// are triangulated from their observations (NaN when that fails). Emits no
// bundle signal; callers clear the bundle first and announce the change.
// Returns the ids of the scene intrinsics of a kind without camera model
// (other than the pinhole kinds 1 to 5): their records are added without a
// camera, their views, poses and observations are kept.
std::set<mvg::IndexT> readSfmDataIntoBundle(const mvg::sfm::SfM_Data &scene, Bundle &bundle);

// Replaces the bundle's content by the scene file at path (openMVG's JSON
// layout) and returns true. A file that cannot be read or is refused leaves
// the bundle unchanged and returns false with the reason in error. Intrinsics
// imported without camera model are added to withoutCamera, and the scene's
// root path is written to rootPath (either may be null).
bool importSfmDataFile(const QString &path, Bundle &bundle, QString &error,
                       std::set<mvg::IndexT> *withoutCamera = nullptr, QString *rootPath = nullptr);
