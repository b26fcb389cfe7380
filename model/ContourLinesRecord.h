#pragma once

#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"

class HolmvarenContourLines;

namespace HolmvarenAvro {

// Record ContourLine: name, rendered, origin, "equidistant" and the levels
// in ascending key order, each a list of polylines of Vector3f.
void encodeContourLines(avro::Encoder &encoder, const HolmvarenContourLines &lines);
// Reads one ContourLine into lines, replacing every stored member; of a
// repeated key the last item's polylines are kept.
void decodeContourLines(avro::Decoder &decoder, HolmvarenContourLines &lines);

} // namespace HolmvarenAvro
