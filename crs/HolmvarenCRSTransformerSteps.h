#pragma once

// Normalisation steps of a transformer, over the axes of a PROJ CRS.
// Included only by the CRS model's own sources.

#include "crs/HolmvarenCRSPrivate.h"
#include "crs/HolmvarenCRSTransformer.h"

namespace korvenda::crs_detail {

using AxesRefs = std::vector<std::reference_wrapper<const osgeo::proj::cs::CoordinateSystemAxisNNPtr>>;
using Step = HolmvarenCRS::Transformer::Step;
using UnitConversion = HolmvarenCRS::Transformer::OpNorm::UnitConversion;

// Each returns an empty step when it would change nothing.
// Swaps the first two values when the axes are (north|south, east|west).
Step createAxisOrderSwapStep(const AxesRefs &axes);
// Negates the values of axes pointing south, west or down.
Step createAxisDirectionFlipStep(const AxesRefs &axes);
// Multiplies (ToNormalized) or divides (FromNormalized) by the unit factors.
Step createAxisUnitConversionStep(const AxesRefs &axes, UnitConversion conversion);

} // namespace korvenda::crs_detail
