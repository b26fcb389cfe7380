#pragma once

#include <cstring>

namespace las::bytes {

// Little-endian values at p (the layer runs on little-endian machines).
template <typename T> T get(const char *p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

template <typename T> void put(char *p, T value) { std::memcpy(p, &value, sizeof(T)); }

} // namespace las::bytes
