#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace avro::detail {

// Moves items of itemBytes each between an array whose items lie strideBytes
// apart and a coder's buffer [next, end). Items that fit in the buffer are
// copied in place; `whole(base, bytes)` moves what may straddle two chunks
// (it refills or flushes the buffer and updates next and end). The direction
// follows the array: a const array is written into the buffer, a mutable one
// is read from it.
template <typename ArrayByte, typename BufferByte, typename Whole>
void moveStridedItems(ArrayByte *base, size_t items, size_t itemBytes, size_t strideBytes, BufferByte *&next,
                      BufferByte *const &end, Whole whole)
{
    static_assert(sizeof(ArrayByte) == 1 && sizeof(BufferByte) == 1, "byte pointers only");
    if (itemBytes == strideBytes || items == 1) {
        whole(base, items * itemBytes);
        return;
    }
    const auto copy = [&](auto itemSize, size_t n) {
        for (; n > 0; --n, base += strideBytes, next += itemSize) {
            if constexpr (std::is_const_v<ArrayByte>)
                std::memcpy(next, base, itemSize);
            else
                std::memcpy(base, next, itemSize);
        }
    };
    while (items > 0) {
        const size_t n = std::min(items, static_cast<size_t>(end - next) / itemBytes);
        if (n == 0) {
            whole(base, itemBytes); // an item across two chunks
            base += strideBytes;
            --items;
            continue;
        }
        items -= n;
        // Fixed sizes let the compiler inline the copies of the common widths.
        switch (itemBytes) {
        case 4: copy(std::integral_constant<size_t, 4>(), n); break;
        case 8: copy(std::integral_constant<size_t, 8>(), n); break;
        case 12: copy(std::integral_constant<size_t, 12>(), n); break;
        default: copy(itemBytes, n);
        }
    }
}

} // namespace avro::detail
