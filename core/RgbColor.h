#pragma once

#include <QRgb>

#include <cstdint>

// An opaque colour of three 8-bit channels.
struct RgbColor
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend constexpr bool operator==(const RgbColor &a, const RgbColor &b)
    {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    }
    friend constexpr bool operator!=(const RgbColor &a, const RgbColor &b) { return !(a == b); }
};

namespace rgb_detail {
// Returns the low 8 bits of 255 * value truncated toward zero; 0 where the
// product has no integer value (not finite or beyond 64 bits).
constexpr std::uint8_t channelFromUnit(double value)
{
    const double scaled = 255.0 * value;
    if (!(scaled > -9.0e18 && scaled < 9.0e18))
        return 0;
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled)) & 0xFFu);
}
} // namespace rgb_detail

// Returns the three channels unchanged.
constexpr RgbColor makeRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return RgbColor{r, g, b};
}

// Returns 255 x each value truncated toward zero (not rounded), kept to its
// low 8 bits; values are not clamped.
constexpr RgbColor makeRgbF(double r, double g, double b)
{
    return RgbColor{rgb_detail::channelFromUnit(r), rgb_detail::channelFromUnit(g), rgb_detail::channelFromUnit(b)};
}

// Drops the alpha of a 0xAARRGGBB value.
RgbColor qRgbToRgb(QRgb color);
// Returns the colour as an opaque 0xFFRRGGBB value.
QRgb rgbToQRgb(const RgbColor &color);
// Returns the fully saturated, full-value colour of a hue in degrees; black
// outside [0, 360) and for NaN.
RgbColor hueToRgb(float hue);
// Returns a distinct default colour for an object id.
RgbColor indexedColor(std::uint32_t id);
// Blends one channel in squared space: t = 0 gives a, t = 1 gives b.
int mixChannel(unsigned a, unsigned b, float t);
// Blends alpha linearly, rounded half away from zero.
int mixAlpha(unsigned a, unsigned b, float t);
// Blends red, green and blue with mixChannel; t is taken in single precision.
RgbColor mixRgb(const RgbColor &a, const RgbColor &b, double t);
// Blends two 0xAARRGGBB values: alpha linearly, the colours with mixChannel.
QRgb mixColors(QRgb a, QRgb b, double t);
