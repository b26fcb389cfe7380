#pragma once

#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"
#include "model/HolmvarenRenderedObject.h"

namespace HolmvarenAvro {

// The fields "name" (UTF-8 string) and "rendered" (boolean) that open every data-object record.
void encodeRenderedObject(avro::Encoder &encoder, const HolmvarenRenderedObject &object);
// Overwrites name and rendered flag directly, without notification.
void decodeRenderedObject(avro::Decoder &decoder, HolmvarenRenderedObject &object);

} // namespace HolmvarenAvro
