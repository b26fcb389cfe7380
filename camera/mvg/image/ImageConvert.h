#pragma once

#include "camera/mvg/image/Image.h"
#include "camera/mvg/image/Pixel.h"

namespace mvg::image {

// Returns the RGB pixel weighted by its alpha: each channel times alpha / 255
// in single precision, truncated to 8 bits.
inline RGBColor rgbaToRgb(const RGBAColor &pixel)
{
    const float weight = pixel.a() / 255.f;
    return RGBColor(static_cast<unsigned char>(pixel.r() * weight), static_cast<unsigned char>(pixel.g() * weight),
                    static_cast<unsigned char>(pixel.b() * weight));
}

// Returns the luma (ITU-R BT.601 weights) of an RGB pixel, rounded.
inline unsigned char rgbToGrey(const RGBColor &pixel)
{
    return static_cast<unsigned char>(0.299f * pixel.r() + 0.587f * pixel.g() + 0.114f * pixel.b() + 0.5f);
}

// Converts every pixel of source with convert into target (resized).
template <typename From, typename To, typename Convert>
void convertPixels(const Image<From> &source, Image<To> *target, Convert convert)
{
    target->resize(source.Width(), source.Height(), false);
    for (int y = 0; y < source.Height(); ++y)
        for (int x = 0; x < source.Width(); ++x)
            (*target)(y, x) = convert(source(y, x));
}

inline void ConvertPixelType(const Image<RGBAColor> &source, Image<RGBColor> *target)
{
    convertPixels(source, target, rgbaToRgb);
}

inline void ConvertPixelType(const Image<RGBColor> &source, Image<unsigned char> *target)
{
    convertPixels(source, target, rgbToGrey);
}

inline void ConvertPixelType(const Image<unsigned char> &source, Image<RGBColor> *target)
{
    convertPixels(source, target, [](unsigned char v) { return RGBColor(v); });
}

inline void ConvertPixelType(const Image<RGBColor> &source, Image<RGBAColor> *target)
{
    convertPixels(source, target, [](const RGBColor &p) { return RGBAColor(p.r(), p.g(), p.b(), 255); });
}

} // namespace mvg::image
