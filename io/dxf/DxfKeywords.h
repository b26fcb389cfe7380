#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace Dxf {

// The code-0 values the reader knows, numbered from 1 in the order of the
// format's reference; 0 is any other value.
enum Keyword : int {
    KwNone = 0,
    KwSection = 1,
    KwEndSec = 2,
    KwClass = 3,
    KwTable = 4,
    KwEndTab = 5,
    KwLayer = 9,
    KwArc = 20,
    KwCircle = 24,
    KwLine = 33,
    KwLwPolyline = 34,
    KwPoint = 42,
    KwPolyline = 43,
    KwSeqEnd = 46,
    KwText = 52,
    KwVertex = 56,
    KwEof = 109,
};

// The keyword number of a code-0 value (exact, case-sensitive); 0 for none.
int keywordOf(const QString &value);

struct Rgb
{
    std::uint8_t red, green, blue;
};
// The default colour index palette (256 entries).
const std::array<Rgb, 256> &palette();

} // namespace Dxf
