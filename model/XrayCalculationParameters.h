#pragma once

// What an X-ray section or view was calculated with.
struct XrayCalculationParameters
{
    // Size of one image pixel in project units.
    double targetResolution = 0.02;
    // Opacity of the drawn points.
    double opacity = 0.3;
    // Whether the image background is transparent.
    bool transparent = false;
};
