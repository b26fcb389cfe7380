#pragma once

// Conversions between integer pixel indices and pixel-centre coordinates.

// Returns x + 0.5.
inline double addHalfPixel(double x)
{
    return x + 0.5;
}

// Returns x - 0.5.
inline double subtractHalfPixel(double x)
{
    return x - 0.5;
}

// Returns x - 0.5 in single precision.
inline float subtractHalfPixelF(float x)
{
    return x - 0.5f;
}
