#pragma once

#include <cstddef>
#include <cstdint>

namespace e57 {

// CRC-32C (Castagnoli, reflected polynomial 0x82F63B78) of a byte range.
uint32_t crc32c(const uint8_t *data, size_t size);

} // namespace e57
