#pragma once

#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"

#include <Eigen/Core>

namespace HolmvarenAvro {

// Record "Matrix3d": m00 ... m22, row by row (m01 is row 0, column 1).
void encodeMatrix3d(avro::Encoder &e, const Eigen::Matrix3d &value);
void decodeMatrix3d(avro::Decoder &d, Eigen::Matrix3d &value);

} // namespace HolmvarenAvro
