#pragma once

#include <QByteArray>

// Locale-free number text for the writers: the same characters in every
// process locale and on every thread.
namespace numbertext {

// Fixed notation with decimals digits after the point (none and no point for 0).
void appendFixed(QByteArray &out, double value, int decimals);
// Scientific notation with decimals digits after the point ("1.00000000000000000e+00").
void appendScientific(QByteArray &out, double value, int decimals);
// At most precision significant digits, shortest form ("1", "0.5", "0.501961").
void appendGeneral(QByteArray &out, double value, int precision = 6);
void appendInteger(QByteArray &out, long long value);

} // namespace numbertext
