#pragma once

#include "tools/sample_images/SampleFlight.h"
#include "tools/synthetic/Metadata.h"

#include <QDateTime>
#include <QString>

namespace sample {

// Writes the camera, capture time, GPS position (EXIF) and the drone's
// angles and heights (XMP, drone maker's vocabulary) into an existing JPEG
// file. Throws std::exception on failure.
void writeSampleMetadata(const QString &path, const Camera &camera, const View &view, const QDateTime &captured);

using synthetic::exifDegrees;

} // namespace sample
