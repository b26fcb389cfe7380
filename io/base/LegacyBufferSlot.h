#pragma once

#include <cstdint>

namespace LegacyBuffer {

// The vtable offset of a table's field by its index (the first field sits
// after the vtable's two 16-bit sizes).
constexpr uint16_t slot(int index)
{
    return static_cast<uint16_t>(4 + 2 * index);
}

} // namespace LegacyBuffer
