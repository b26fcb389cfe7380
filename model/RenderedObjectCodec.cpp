#include "model/RenderedObjectCodec.h"

#include "io/base/ValueCodecs.h"

namespace HolmvarenAvro {

void encodeRenderedObject(avro::Encoder &encoder, const HolmvarenRenderedObject &object)
{
    encodeQString(encoder, object.name);
    encoder.encodeBool(object.rendered);
}

void decodeRenderedObject(avro::Decoder &decoder, HolmvarenRenderedObject &object)
{
    decodeQString(decoder, object.name);
    object.rendered = decoder.decodeBool();
}

} // namespace HolmvarenAvro
