#pragma once

#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"

class CameraPath;
struct CameraPathPosition;

namespace HolmvarenAvro {

// Record "CameraPath": description, positions (one block), duration,
// dt_created, dt_modified.
void encodeCameraPath(avro::Encoder &e, const CameraPath &path);
// Replaces the positions and stored values of path; emits and touches nothing.
void decodeCameraPath(avro::Decoder &d, CameraPath &path);
// Record "CameraPathPosition": center (Vector3d), rotation (Matrix3d, row by row).
void encodeCameraPathPosition(avro::Encoder &e, const CameraPathPosition &position);
void decodeCameraPathPosition(avro::Decoder &d, CameraPathPosition &position);

} // namespace HolmvarenAvro
