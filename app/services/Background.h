#pragma once

#include <QtGlobal>

// The background of the 3-D views: a colour (ARGB) and an optional horizon.
struct Background
{
    enum HorizonType : int { Daylight = 0, Dusk = 1 };

    quint32 color = 0xFF162830u;
    bool horizonEnabled = false;
    HorizonType horizonType = Daylight;

    friend bool operator==(const Background &a, const Background &b)
    {
        return a.color == b.color && a.horizonEnabled == b.horizonEnabled && a.horizonType == b.horizonType;
    }
    friend bool operator!=(const Background &a, const Background &b) { return !(a == b); }
};
