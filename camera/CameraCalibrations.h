#pragma once

#include "camera/CameraIntrinsicParameters.h"

#include <QString>

#include <memory>

// The process-wide registry of camera calibrations, keyed by camera
// identifier. Filled at start-up (loadBuiltinCameraCalibrations) and later
// only by the script engine's camera import; it has no lock of its own.
// Entries are shared, never copied: callers clone the camera before changing it.

// Returns "make_model_lensMake_lensModel_<f>mm_<zoom>x_<w>x<h>" (empty texts
// "NA", a zero or non-finite number "NaN"); withCameraType appends "_" and the
// camera's type name, or "_NA" without a camera.
QString cameraIdentifier(const CameraIntrinsicParameters &parameters, bool withCameraType);
// Stores parameters under cameraIdentifier(parameters, false), replacing an entry.
void registerCameraCalibration(std::shared_ptr<CameraIntrinsicParameters> parameters);
// Returns the first calibration, in identifier order, that has a camera and
// the query's texts and image size, with focal length and zoom within 10 %
// (zoom 0 matches 1); null when none.
std::shared_ptr<CameraIntrinsicParameters> findBuiltinCalibration(const CameraIntrinsicParameters &query);
// Reads every "*.Kvcamera" file of folder (":/camera_calibration" by
// default) into the registry, in parallel; false when any file failed.
bool loadBuiltinCameraCalibrations(const QString &folder = QStringLiteral(":/camera_calibration"));
// Empties the registry (for tests and the script engine's reset).
void clearCameraCalibrations();
