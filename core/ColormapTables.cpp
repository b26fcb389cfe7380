#include "core/ColormapTables.h"

#include <cstddef>
#include <cstdint>

namespace {

#include "core/ColormapTablesData.inc"

template<std::size_t N>
constexpr std::array<RgbColor, N> fromFloats(const double (&data)[N][3])
{
    std::array<RgbColor, N> colors{};
    for (std::size_t i = 0; i < N; ++i)
        colors[i] = makeRgbF(data[i][0], data[i][1], data[i][2]);
    return colors;
}

template<std::size_t N>
constexpr std::array<RgbColor, N> fromHex(const std::uint32_t (&data)[N])
{
    std::array<RgbColor, N> colors{};
    for (std::size_t i = 0; i < N; ++i)
        colors[i] = makeRgb(static_cast<std::uint8_t>(data[i] >> 16), static_cast<std::uint8_t>(data[i] >> 8),
                            static_cast<std::uint8_t>(data[i]));
    return colors;
}

constexpr std::uint32_t distinctData[16] = {
    0xE6194B, 0x3CB44B, 0xFFE119, 0x4364D8, 0xF58231, 0x911EB4, 0x42D4F4, 0xF032E6,
    0xBFEF45, 0xFABED4, 0x469990, 0xDCBEFF, 0x9A6324, 0xFFFAC8, 0x800000, 0xAAFFC3,
};

} // namespace

constexpr std::array<RgbColor, 256> viridisColors = fromFloats(viridisData);
constexpr std::array<RgbColor, 256> plasmaColors = fromFloats(plasmaData);
constexpr std::array<RgbColor, 256> infernoColors = fromFloats(infernoData);
constexpr std::array<RgbColor, 256> magmaColors = fromFloats(magmaData);
constexpr std::array<RgbColor, 16> distinctColors = fromHex(distinctData);
constexpr std::array<RgbColor, 10> tab10Colors = fromHex(tab10Data);
constexpr std::array<RgbColor, 20> tab20Colors = fromHex(tab20Data);
constexpr std::array<RgbColor, 20> tab20bColors = fromHex(tab20bData);
constexpr std::array<RgbColor, 20> tab20cColors = fromHex(tab20cData);
