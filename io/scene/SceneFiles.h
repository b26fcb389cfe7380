#pragma once

#include "camera/Bundle.h"
#include "camera/mvg/image/Image.h"
#include "camera/mvg/image/Pixel.h"

#include <QString>

// File and camera helpers of the scene exports.

class CameraModel;

// Returns the adjusted camera of an intrinsic id, else its prior, else null.
const CameraModel *cameraOfIntrinsic(const Bundle &bundle, Bundle::Id intrinsicId);

// Returns path resolved against folder when it is relative, else path.
QString resolveImagePath(const QString &folder, const QString &path);

// Returns folder joined with relative, or an empty text when relative is
// absolute, empty or holds a ".." part (an output must stay below its folder).
QString pathBelowFolder(const QString &folder, const QString &relative);

// True when path names a file inside folder (after resolving links of the
// existing parts), so that a run deletes only inside its own output folder.
bool isInsideFolder(const QString &folder, const QString &path);

// Writes image: JPEG with quality for the suffixes "jpg"/"jpeg" (any case),
// otherwise PNG or PNM by suffix; false for other suffixes or a failed write.
bool writeSceneImage(const QString &path, const mvg::image::Image<mvg::image::RGBColor> &image, int quality);
