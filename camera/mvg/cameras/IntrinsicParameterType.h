#pragma once

#include <cstdint>

namespace mvg::cameras {

// Which intrinsic parameters a bundle adjustment refines, as a bit set. NONE
// keeps every parameter constant whatever other bit is set with it.
enum class IntrinsicParameterType : std::uint32_t
{
    NONE = 1,
    ADJUST_FOCAL_LENGTH = 2,
    ADJUST_PRINCIPAL_POINT = 4,
    ADJUST_DISTORTION = 8,
    ADJUST_ALL = 14
};

inline IntrinsicParameterType operator|(IntrinsicParameterType a, IntrinsicParameterType b)
{
    return static_cast<IntrinsicParameterType>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

// True when bit is set in value and NONE is not.
inline bool isAdjusted(IntrinsicParameterType value, IntrinsicParameterType bit)
{
    const auto bits = static_cast<std::uint32_t>(value);
    return (bits & static_cast<std::uint32_t>(bit)) && !(bits & static_cast<std::uint32_t>(IntrinsicParameterType::NONE));
}

} // namespace mvg::cameras
