#pragma once

#include "model/cad/HolmvarenGeometryData.h"

namespace RenderUtility {

// An end segment of a line or measurement copy, oriented towards the open
// end: to is the end vertex an edit moves, from the vertex before it.
struct PolylineSegment
{
    HolmvarenGeometryData::AbstractPolyline polyline;
    int from = -1;
    int to = -1;
};

} // namespace RenderUtility
