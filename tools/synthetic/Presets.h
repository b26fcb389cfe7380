#pragma once

#include "tools/synthetic/Flight.h"
#include "tools/synthetic/Render.h"
#include "tools/synthetic/World.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace synthetic {

// A textured plane z = 0 with one block (1.2 x 1.0 x 0.8 m) at the origin.
World planeWithBox();
// The survey site: hills, two blocks and a stockpile on flat pads, and
// printed targets on pads of their own (AprilTags "1".."4" = tag ids 0..3,
// circles, bow-ties, checkerboards). The terrain follows the seed.
World surveySite(std::uint32_t seed);

// A named recipe for a rendered scene folder.
struct Preset
{
    std::string name;
    std::string description;
    bool site = true; // the survey site, else the plane with a box
    Intrinsics camera;
    Flight flight;
    TelemetryNoise telemetry = TelemetryNoise::consumerGps();
    RenderOptions render;
    QString imageFormat = QStringLiteral("jpg"); // "jpg" or "png"
    int jpegQuality = 95;
    bool depthForAll = false;     // depth maps of every view, else of the first two
    int pointsPerView = 200;      // truth surface points seeded per view
};

// The presets, in a fixed order.
std::vector<Preset> presets();
// Returns the named preset; throws std::invalid_argument for an unknown name.
Preset findPreset(const std::string &name);

} // namespace synthetic
