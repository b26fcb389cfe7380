#pragma once

#include "core/RgbColor.h"

#include <array>

// The fixed colour tables of the array colour maps; constant, ready before
// any code runs. The 256-entry maps are the published 256-step float tables
// converted with makeRgbF (truncated, not rounded).
extern const std::array<RgbColor, 256> viridisColors;
extern const std::array<RgbColor, 256> plasmaColors;
extern const std::array<RgbColor, 256> infernoColors;
extern const std::array<RgbColor, 256> magmaColors;
// Sixteen colours that are easy to tell apart.
extern const std::array<RgbColor, 16> distinctColors;
// The published tab qualitative palettes (8-bit values).
extern const std::array<RgbColor, 10> tab10Colors;
extern const std::array<RgbColor, 20> tab20Colors;
extern const std::array<RgbColor, 20> tab20bColors;
extern const std::array<RgbColor, 20> tab20cColors;
