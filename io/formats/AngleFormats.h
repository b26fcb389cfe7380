#pragma once

#include <cstdint>

// Angles in survey and exchange formats.

// gon (grad) to degrees: x 0.9.
double gonToDegrees(double gon);
// Degrees to gon: / 0.9.
double degreesToGon(double degrees);

// One angle as degrees, minutes and seconds; the degrees carry the sign,
// and a record of an angle between -1 and 0 degrees keeps it in negative.
struct Dms
{
    // From decimal degrees: whole degrees toward zero, whole minutes of the
    // rest, then seconds.
    explicit Dms(double decimalDegrees);
    Dms(std::int32_t degrees, std::int32_t minutes, double seconds) : seconds(seconds), minutes(minutes), degrees(degrees)
    {
    }

    double toDegrees() const;

    double seconds = 0.0;
    std::int32_t minutes = 0;
    std::int32_t degrees = 0;
    // Set for a negative angle whose whole degrees are 0.
    bool negative = false;
};

// Degrees from parts: degrees and minutes truncated toward zero.
double dmsToDegrees(double degrees, double minutes, double seconds);
