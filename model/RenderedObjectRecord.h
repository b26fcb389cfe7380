#pragma once

#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"

class HolmvarenRenderedObject;

namespace HolmvarenAvro {

// The first two fields of every data-object record: "name" (string) and
// "rendered" (boolean). Decoding assigns both directly, without signals.
void encodeRenderedObject(avro::Encoder &e, const HolmvarenRenderedObject &object);
void decodeRenderedObject(avro::Decoder &d, HolmvarenRenderedObject &object);

} // namespace HolmvarenAvro
