#include "model/RecordSupport.h"

#include "core/tr_exception.h"

namespace HolmvarenAvro {

void throwDecodingFailed()
{
    throw tr_exception("AvroTrException", "data_decoding_failed");
}

} // namespace HolmvarenAvro
