#pragma once

#include "model/CameraPath.h"

#include <QString>

namespace avro {
class ValidSchema;
}

namespace Approximator {
class Proxy;
}

// Compiles ":/avro/camera_path.json"; throws std::runtime_error when the
// resource cannot be read or does not compile.
avro::ValidSchema loadCameraPathSchema();
// Writes path as a ".Kvpath" container. Any failure leaves an existing file
// untouched and throws. progress may be null.
void writeCameraPathFile(const CameraPath &path, const QString &fileName, Approximator::Proxy *progress);
// Reads a container file; null when that fails for any reason.
CameraPath::Ptr readCameraPathAvro(const QString &fileName, Approximator::Proxy *progress);
// Reads a file holding one legacy path table; throws std::runtime_error with
// a translated text ("File does not exist", "Could not read file", "File corrupt").
CameraPath::Ptr readCameraPathFlatBuffersFile(const QString &fileName, Approximator::Proxy *progress);
// Reads either form: the container first, then the legacy table.
CameraPath::Ptr readCameraPathFile(const QString &fileName, Approximator::Proxy *progress);
