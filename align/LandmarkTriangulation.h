#pragma once

#include "camera/Bundle.h"

// Intersects the record's enabled observations in oriented views (rolling-shutter
// poses at each pixel's row time), then refines the point alone with every camera
// fixed, and writes it into record.position. Fewer than two usable observations,
// a point behind a camera or a non-finite point (parallel rays) give NaN and false;
// a failed refinement gives false and keeps the algebraic point.
bool triangulateLandmarks(const Bundle &bundle, Bundle::GroundControlPoint &record);
