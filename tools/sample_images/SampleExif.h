#pragma once

#include "tools/sample_images/SampleFlight.h"

#include <QDateTime>
#include <QString>

namespace sample {

// Writes the camera, capture time, GPS position (EXIF) and the drone's
// angles and heights (XMP, drone maker's vocabulary) into an existing JPEG
// file. Throws std::exception on failure.
void writeSampleMetadata(const QString &path, const Camera &camera, const View &view, const QDateTime &captured);

// Returns the EXIF text of an angle in degrees: "d/1 m/1 s/10000" of its
// absolute value, seconds truncated to 1/10000.
QString exifDegrees(double degrees);

} // namespace sample
