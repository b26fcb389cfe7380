#pragma once

#include <cstddef>
#include <cstdint>

namespace avro {

constexpr size_t kMaxVarintLength = 10;

// Writes the zig-zag varint of value into out (at most 10 bytes); returns its length.
inline size_t encodeZigZag(int64_t value, uint8_t *out)
{
    uint64_t n = (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
    size_t i = 0;
    while (n >= 0x80) {
        out[i++] = static_cast<uint8_t>(n | 0x80);
        n >>= 7;
    }
    out[i++] = static_cast<uint8_t>(n);
    return i;
}

// Returns the length of the zig-zag varint of value.
inline size_t zigZagLength(int64_t value)
{
    uint64_t n = (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
    size_t length = 1;
    while (n >= 0x80) {
        n >>= 7;
        ++length;
    }
    return length;
}

inline int64_t decodeZigZag(uint64_t n)
{
    return static_cast<int64_t>(n >> 1) ^ -static_cast<int64_t>(n & 1);
}

} // namespace avro
