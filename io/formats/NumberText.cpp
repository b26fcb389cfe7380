#include "io/formats/NumberText.h"

#include <charconv>

namespace numbertext {

namespace {

template <typename... Args> void appendChars(QByteArray &out, Args... args)
{
    char text[400];
    const std::to_chars_result result = std::to_chars(text, text + sizeof(text), args...);
    out.append(text, static_cast<int>(result.ptr - text));
}

} // namespace

void appendFixed(QByteArray &out, double value, int decimals)
{
    appendChars(out, value, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
}

void appendScientific(QByteArray &out, double value, int decimals)
{
    appendChars(out, value, std::chars_format::scientific, decimals < 0 ? 0 : decimals);
}

void appendGeneral(QByteArray &out, double value, int precision)
{
    appendChars(out, value, std::chars_format::general, precision);
}

void appendInteger(QByteArray &out, long long value)
{
    appendChars(out, value);
}

} // namespace numbertext
