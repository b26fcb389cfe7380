#pragma once

#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"

#include <cstddef>

namespace HolmvarenAvro {

// Writes items as one block: array start, the count and each item when
// there are any, array end (an empty array is the end marker alone).
template <typename Container, typename Write>
void encodeArray(avro::Encoder &encoder, const Container &items, const Write &write)
{
    encoder.arrayStart();
    if (!items.empty()) {
        encoder.setItemCount(items.size());
        for (const auto &item : items) {
            encoder.startItem();
            write(item);
        }
    }
    encoder.arrayEnd();
}

// Reads an array block by block, calling read once per item.
template <typename Read> void decodeArray(avro::Decoder &decoder, const Read &read)
{
    for (std::size_t count = decoder.arrayStart(); count != 0; count = decoder.arrayNext()) {
        for (std::size_t i = 0; i < count; ++i)
            read();
    }
}

} // namespace HolmvarenAvro
