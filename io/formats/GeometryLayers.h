#pragma once

#include "model/cad/HolmvarenGeometryData.h"

// The id of the first layer of data (ascending ids) named as layer's name
// (exact); when there is none, layer is added without being selected and
// its new id returned.
int findOrAddLayer(const HolmvarenGeometryData::Layer &layer, HolmvarenGeometryData *data);
