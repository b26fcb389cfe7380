#pragma once

#include "io/ply/PlyTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Conversion of one binary scalar between its file bytes and a double.
namespace ply::detail {

template <typename T> T loadAs(const char *bytes, bool swap)
{
    char buffer[sizeof(T)];
    std::memcpy(buffer, bytes, sizeof(T));
    if (swap)
        std::reverse(buffer, buffer + sizeof(T));
    T value;
    std::memcpy(&value, buffer, sizeof(T));
    return value;
}

inline double decode(Type type, const char *bytes, bool swap)
{
    switch (type) {
    case Type::Int8: return loadAs<std::int8_t>(bytes, false);
    case Type::UInt8: return loadAs<std::uint8_t>(bytes, false);
    case Type::Int16: return loadAs<std::int16_t>(bytes, swap);
    case Type::UInt16: return loadAs<std::uint16_t>(bytes, swap);
    case Type::Int32: return loadAs<std::int32_t>(bytes, swap);
    case Type::UInt32: return loadAs<std::uint32_t>(bytes, swap);
    case Type::Float32: return loadAs<float>(bytes, swap);
    case Type::Float64: return loadAs<double>(bytes, swap);
    }
    return 0.0;
}

// Integral values are truncated toward zero and clamped to the type's range; NaN gives 0.
template <typename T> T toIntegral(double value)
{
    if (std::isnan(value))
        return 0;
    const double low = static_cast<double>(std::numeric_limits<T>::lowest());
    const double high = static_cast<double>(std::numeric_limits<T>::max());
    return static_cast<T>(std::clamp(std::trunc(value), low, high));
}

template <typename T> void storeAs(T value, char *bytes, bool swap)
{
    std::memcpy(bytes, &value, sizeof(T));
    if (swap)
        std::reverse(bytes, bytes + sizeof(T));
}

inline void encode(Type type, double value, char *bytes, bool swap)
{
    switch (type) {
    case Type::Int8: storeAs(toIntegral<std::int8_t>(value), bytes, false); break;
    case Type::UInt8: storeAs(toIntegral<std::uint8_t>(value), bytes, false); break;
    case Type::Int16: storeAs(toIntegral<std::int16_t>(value), bytes, swap); break;
    case Type::UInt16: storeAs(toIntegral<std::uint16_t>(value), bytes, swap); break;
    case Type::Int32: storeAs(toIntegral<std::int32_t>(value), bytes, swap); break;
    case Type::UInt32: storeAs(toIntegral<std::uint32_t>(value), bytes, swap); break;
    case Type::Float32: storeAs(static_cast<float>(value), bytes, swap); break;
    case Type::Float64: storeAs(value, bytes, swap); break;
    }
}

// True when the bytes of the file's format must be reversed on this machine.
inline bool needsSwap(Format format)
{
    const std::uint16_t probe = 1;
    char first;
    std::memcpy(&first, &probe, 1);
    const bool littleHost = first == 1;
    return (format == Format::BinaryLittleEndian && !littleHost) || (format == Format::BinaryBigEndian && littleHost);
}

} // namespace ply::detail
