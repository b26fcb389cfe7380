#pragma once

#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"

class HolmvarenTrajectory;

namespace HolmvarenAvro {

// Record "Trajectory": "name", "rendered", "points" (array of
// "TrajectoryPoint" {time, x, y, z}, one block, in list order),
// "time_is_relative".
void encodeTrajectory(avro::Encoder &e, const HolmvarenTrajectory &trajectory);
// Replaces the points by the file's, in file order (unsorted), and sets the
// other members directly, without signals. A record that fails to decode
// throws and leaves the trajectory unchanged.
void decodeTrajectory(avro::Decoder &d, HolmvarenTrajectory &trajectory);

} // namespace HolmvarenAvro
