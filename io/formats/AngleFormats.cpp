#include "io/formats/AngleFormats.h"

#include <cmath>

double gonToDegrees(double gon)
{
    return gon * 0.9;
}

double degreesToGon(double degrees)
{
    return degrees / 0.9;
}

Dms::Dms(double decimalDegrees)
{
    const double whole = std::trunc(decimalDegrees);
    degrees = std::int32_t(whole);
    const double fraction = std::abs(decimalDegrees - whole);
    minutes = std::int32_t(std::trunc(60.0 * fraction));
    seconds = (fraction - minutes / 60.0) * 3600.0;
    negative = decimalDegrees < 0.0;
}

double Dms::toDegrees() const
{
    const double r = std::abs(double(degrees)) + minutes / 60.0 + seconds / 3600.0;
    return degrees < 0 || negative ? -std::abs(r) : std::abs(r);
}

double dmsToDegrees(double degrees, double minutes, double seconds)
{
    Dms dms(std::int32_t(std::trunc(degrees)), std::int32_t(std::trunc(minutes)), seconds);
    dms.negative = std::signbit(degrees);
    return dms.toDegrees();
}
