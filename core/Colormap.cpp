#include "core/Colormap.h"

RgbColor CoolColormap::color(double t) const
{
    float hue = 0.0f;
    if (t < 0.0)
        hue = 180.0f;
    else if (t > 1.0)
        hue = 300.0f;
    else
        hue = 180.0f + 120.0f * static_cast<float>(t);
    return hueToRgb(hue);
}

RgbColor GrayscaleColormap::color(double t) const
{
    return makeRgbF(t, t, t);
}

RgbColor RainbowColormap::color(double t) const
{
    const auto ft = static_cast<float>(t);
    float hue = (1.0f - ft) * 300.0f - 20.0f;
    if (hue < 0.0f)
        hue += 359.0f; // the last fifteenth ends at hue 359, not 360
    return hueToRgb(hue);
}
