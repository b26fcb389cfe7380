#pragma once

#include <cstdint>

namespace las {

// Integer coordinates of one axis: value = integer * scale + offset.
struct Quantizer
{
    double scale = 0.01;
    double offset = 0;

    // Rounded half away from zero, clamped to the 32-bit range.
    std::int32_t quantize(double value) const
    {
        const double q = (value - offset) / scale;
        if (!(q > -2147483648.0))
            return INT32_MIN;
        if (q >= 2147483647.0)
            return INT32_MAX;
        return static_cast<std::int32_t>(q >= 0 ? q + 0.5 : q - 0.5);
    }
    double dequantize(std::int32_t value) const { return value * scale + offset; }
};

} // namespace las
