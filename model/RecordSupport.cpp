#include "model/RecordSupport.h"

#include "core/tr_exception.h"
#include "io/avro/Decoder.h"
#include "io/avro/Exception.h"

namespace HolmvarenAvro {

void throwDecodingFailed()
{
    throw tr_exception("AvroTrException", "data_decoding_failed");
}

bool decodeOptionalBranch(avro::Decoder &d)
{
    switch (d.decodeUnionIndex()) {
    case 0:
        d.decodeNull();
        return false;
    case 1:
        return true;
    default:
        throw avro::Exception("Union index too big");
    }
}

} // namespace HolmvarenAvro
