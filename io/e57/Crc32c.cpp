#include "io/e57/Crc32c.h"

#include <array>

namespace e57 {
namespace {

// Slice-by-4 tables: the page checksum runs over every byte of the file.
std::array<std::array<uint32_t, 256>, 4> makeTables() {
    std::array<std::array<uint32_t, 256>, 4> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
        t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (int s = 1; s < 4; ++s)
            t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
}

const std::array<std::array<uint32_t, 256>, 4> &tables() {
    static const auto t = makeTables();
    return t;
}

} // namespace

uint32_t crc32c(const uint8_t *data, size_t size) {
    const auto &t = tables();
    uint32_t c = 0xFFFFFFFFu;
    size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        c ^= uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16 |
             uint32_t(data[i + 3]) << 24;
        c = t[3][c & 0xFF] ^ t[2][(c >> 8) & 0xFF] ^ t[1][(c >> 16) & 0xFF] ^ t[0][c >> 24];
    }
    for (; i < size; ++i)
        c = (c >> 8) ^ t[0][(c ^ data[i]) & 0xFF];
    return c ^ 0xFFFFFFFFu;
}

} // namespace e57
