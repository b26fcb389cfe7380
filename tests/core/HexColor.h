#pragma once

#include "core/RgbColor.h"

#include <QString>

namespace korvenda::test {

// Returns c as "#RRGGBB" in upper case, the way colour tables are written.
inline QString hex(const RgbColor &c)
{
    return QStringLiteral("#%1%2%3")
        .arg(c.red, 2, 16, QLatin1Char('0'))
        .arg(c.green, 2, 16, QLatin1Char('0'))
        .arg(c.blue, 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace korvenda::test
