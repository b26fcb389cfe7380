#pragma once

#include "core/HugePages.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace avro {
class Decoder;
}

namespace HolmvarenAvro {

// Throws the translatable "data_decoding_failed" of the context AvroTrException.
[[noreturn]] void throwDecodingFailed();

// Most elements a reader reserves ahead of the items that actually arrive, so
// a count in a corrupt file cannot claim a huge allocation by itself.
constexpr std::size_t MaxTrustedReserve = std::size_t(1) << 24;

// Returns how many items of at least itemBytes bytes each the rest of d's
// input can hold, and no fewer than MaxTrustedReserve.
std::size_t trustedItems(const avro::Decoder &d, std::size_t itemBytes);

// Makes room for total elements, trusting at most trusted beyond the current
// size; large room is advised onto huge pages.
template <typename T>
void reserveAnnounced(std::vector<T> &values, std::size_t total, std::size_t trusted = MaxTrustedReserve)
{
    const std::size_t target = values.size() + std::min(total - std::min(total, values.size()), trusted);
    if (target > values.capacity()) {
        values.reserve(target);
        adviseHugePages(values.data(), values.capacity() * sizeof(T));
    }
}

// Returns a + b, or throws "data_decoding_failed" when the sum overflows.
inline std::size_t checkedCount(std::size_t a, std::size_t b)
{
    if (b > static_cast<std::size_t>(-1) - a)
        throwDecodingFailed();
    return a + b;
}

} // namespace HolmvarenAvro
