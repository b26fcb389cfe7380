#pragma once

#include "core/RgbColor.h"

// Turns a normalised value t (0 low end, 1 high end) into a colour.
class AbstractColormap
{
public:
    virtual ~AbstractColormap() = default;
    virtual RgbColor color(double t) const = 0;
};

// Hue from cyan (t <= 0) through blue to magenta (t >= 1).
class CoolColormap : public AbstractColormap
{
public:
    RgbColor color(double t) const override;
};

// Grey level t; t is not clamped.
class GrayscaleColormap : public AbstractColormap
{
public:
    RgbColor color(double t) const override;
};

// Hue from violet (t = 0) through blue, green and yellow to red; t is not clamped.
class RainbowColormap : public AbstractColormap
{
public:
    RgbColor color(double t) const override;
};
