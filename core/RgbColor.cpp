#include "core/RgbColor.h"

#include <cmath>

RgbColor qRgbToRgb(QRgb color)
{
    return makeRgb(static_cast<std::uint8_t>((color >> 16) & 0xFFu), static_cast<std::uint8_t>((color >> 8) & 0xFFu),
                   static_cast<std::uint8_t>(color & 0xFFu));
}

QRgb rgbToQRgb(const RgbColor &color)
{
    return 0xFF000000u | (QRgb(color.red) << 16) | (QRgb(color.green) << 8) | QRgb(color.blue);
}

RgbColor hueToRgb(float hue)
{
    const float h = hue / 60.0f;
    if (!(h >= 0.0f && h < 6.0f))
        return makeRgb(0, 0, 0);
    const float x = 1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f);
    const auto X = static_cast<std::uint8_t>(static_cast<int>(255.0f * x));
    const std::uint8_t F = 255;
    switch (static_cast<int>(h)) {
    case 0:
        return makeRgb(F, X, 0);
    case 1:
        return makeRgb(X, F, 0);
    case 2:
        return makeRgb(0, F, X);
    case 3:
        return makeRgb(0, X, F);
    case 4:
        return makeRgb(X, 0, F);
    default:
        return makeRgb(F, 0, X);
    }
}

RgbColor indexedColor(std::uint32_t id)
{
    // Unsigned wrap-around is part of the colour sequence users have seen.
    std::uint32_t d = 300u - 60u * id;
    d %= 360u;
    const std::uint32_t e = (20u * (id / 5u)) % 60u;
    const std::uint32_t hue = (d + 60u - e) % 360u;
    return hueToRgb(static_cast<float>(hue));
}

int mixChannel(unsigned a, unsigned b, float t)
{
    if (t == 0.0f)
        return static_cast<int>(a);
    if (t == 1.0f)
        return static_cast<int>(b);
    const float fa = static_cast<float>(a);
    const float fb = static_cast<float>(b);
    const float s = (1.0f - t) * fa * fa + t * fb * fb;
    if (!(s > 0.0f)) // only for t outside [0, 1]
        return 0;
    return static_cast<int>(std::lround(std::sqrt(s)));
}

int mixAlpha(unsigned a, unsigned b, float t)
{
    return static_cast<int>(std::lround((1.0f - t) * static_cast<float>(a) + t * static_cast<float>(b)));
}

RgbColor mixRgb(const RgbColor &a, const RgbColor &b, double t)
{
    const auto ft = static_cast<float>(t);
    return makeRgb(static_cast<std::uint8_t>(mixChannel(a.red, b.red, ft)),
                   static_cast<std::uint8_t>(mixChannel(a.green, b.green, ft)),
                   static_cast<std::uint8_t>(mixChannel(a.blue, b.blue, ft)));
}

QRgb mixColors(QRgb a, QRgb b, double t)
{
    const auto ft = static_cast<float>(t);
    const auto channel = [](QRgb c, int shift) { return (c >> shift) & 0xFFu; };
    const QRgb alpha = QRgb(mixAlpha(channel(a, 24), channel(b, 24), ft)) & 0xFFu;
    const QRgb red = QRgb(mixChannel(channel(a, 16), channel(b, 16), ft)) & 0xFFu;
    const QRgb green = QRgb(mixChannel(channel(a, 8), channel(b, 8), ft)) & 0xFFu;
    const QRgb blue = QRgb(mixChannel(channel(a, 0), channel(b, 0), ft)) & 0xFFu;
    return (alpha << 24) | (red << 16) | (green << 8) | blue;
}
