#include "model/RenderedObjectRecord.h"

#include "io/base/ValueCodecs.h"
#include "core/HolmvarenRenderedObject.h"

namespace HolmvarenAvro {

void encodeRenderedObject(avro::Encoder &e, const HolmvarenRenderedObject &object)
{
    encodeQString(e, object.name);
    e.encodeBool(object.rendered);
}

void decodeRenderedObject(avro::Decoder &d, HolmvarenRenderedObject &object)
{
    QString name;
    decodeQString(d, name);
    const bool rendered = d.decodeBool();
    object.name = name;
    object.rendered = rendered;
}

} // namespace HolmvarenAvro
