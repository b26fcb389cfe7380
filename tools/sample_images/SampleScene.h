#pragma once

#include "tools/sample_images/SampleFlight.h"

#include <QImage>

namespace sample {

// A textured ground plane (z = 0) with a few buildings, lit by a low sun with
// shadows. Every texture is procedural and deterministic.
class SampleScene
{
public:
    // Renders the view, one ray through each pixel centre.
    QImage render(const Camera &camera, const View &view) const;
};

} // namespace sample
