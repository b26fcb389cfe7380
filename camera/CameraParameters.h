#pragma once

#include "camera/CameraIntrinsicParameters.h"

#include <QString>

#include <memory>

class CameraModel;

namespace avro {
class ValidSchema;
}

namespace HolmvarenAvro {
class CachingDecoder;
class CachingEncoder;
} // namespace HolmvarenAvro

// Camera-parameter files ".Kvcamera": the framed container with one record
// of ":/avro/camera_parameters.json"; older files hold a legacy buffer.

// Compiles the schema resource on every call. Throws std::runtime_error
// "Could not load camera parameters schema" or "Could not compile project schema".
avro::ValidSchema loadCameraParametersSchema();
// Returns the file's calibration, or null when it is neither a readable
// container of the schema nor a valid legacy buffer. Never throws for file or
// format problems; safe to call from several threads at once.
std::shared_ptr<CameraIntrinsicParameters> readCameraParameters(const QString &path);
// Writes the container; on failure the previous file stays and the error is thrown.
void writeCameraParameters(const QString &path, const CameraIntrinsicParameters &parameters);

// The record BundleCameraIntrinsicParameters; decoding overwrites every field.
void encodeCameraIntrinsicParameters(HolmvarenAvro::CachingEncoder &encoder,
                                     const CameraIntrinsicParameters &parameters);
void decodeCameraIntrinsicParameters(HolmvarenAvro::CachingDecoder &decoder, CameraIntrinsicParameters &parameters);
// The record BundleCamera: union branch 1 Pinhole, 2 PinholeRadialK1,
// 3 PinholeRadialK3, 4 PinholeFisheye, 5 PinholeBrownT2; null and any other
// class (the spherical camera) write branch 0.
void encodeBundleCamera(HolmvarenAvro::CachingEncoder &encoder, const std::shared_ptr<CameraModel> &camera);
void decodeBundleCamera(HolmvarenAvro::CachingDecoder &decoder, std::shared_ptr<CameraModel> &camera);
