#pragma once

// Returns x degrees in radians.
constexpr double degreesToRadians(double x)
{
    return x * 0.017453292519943295;
}

// Returns x radians in degrees.
constexpr double radiansToDegrees(double x)
{
    return x * 57.29577951308232;
}

// Returns the flat index of column x, row y of a width x height matrix stored
// row by row (rowMajor) or column by column, in 32-bit unsigned arithmetic.
constexpr unsigned linearIndex(unsigned x, unsigned y, unsigned width, unsigned height, bool rowMajor)
{
    return rowMajor ? x + y * width : y + x * height;
}
