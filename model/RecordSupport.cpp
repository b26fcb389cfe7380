#include "model/RecordSupport.h"

#include "core/tr_exception.h"
#include "io/avro/Decoder.h"

#include <algorithm>
#include <cstdint>

namespace HolmvarenAvro {

void throwDecodingFailed()
{
    throw tr_exception("AvroTrException", "data_decoding_failed");
}

std::size_t trustedItems(const avro::Decoder &d, std::size_t itemBytes)
{
    const uint64_t left = d.bytesLeft();
    if (left == avro::InputStream::kUnknownLength)
        return MaxTrustedReserve;
    return std::max<std::size_t>(MaxTrustedReserve, std::size_t(left / std::max<std::size_t>(itemBytes, 1)));
}

} // namespace HolmvarenAvro
