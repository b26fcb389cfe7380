#pragma once

#include <cstdint>

// A time value on one of the time scales; no leap seconds are applied.
struct TimeStamp
{
    enum Scale : std::uint8_t {
        StandardGps = 0,         // GPS seconds; Unix time minus 315961200
        AdjustedStandardGps = 1, // standard GPS time minus 1 000 000 000
        Unix = 2,                // seconds since 1970-01-01 00:00 UTC
    };

    double seconds = 0.0;
    Scale scale = Unix;

    // Returns the value on the target scale; throws std::logic_error for a
    // scale outside the enumeration (own or target).
    double convertTo(Scale target) const;
    // Returns the current time in whole seconds on the scale.
    static double now(Scale scale);
};
