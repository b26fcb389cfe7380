#pragma once

#include "model/LoadSaveFormat.h"

class HolmvarenGeometryData;

template <typename T> class DXFLoadSaveFormat;

// CAD data as an ASCII DXF drawing: layers, lines, polylines, circles, arcs,
// texts and points. The load adds to the data object it is given.
template <> class DXFLoadSaveFormat<HolmvarenGeometryData> : public LoadSaveFormat<HolmvarenGeometryData>
{
public:
    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenGeometryData &data) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenGeometryData> &data) const override;
};
