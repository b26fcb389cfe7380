#pragma once

#include "model/LoadSaveFormat.h"

#include <set>

class HolmvarenGeometryData;

template <typename T> class DXFLoadSaveFormat;

// CAD data as an ASCII DXF drawing: layers, lines, polylines, circles, arcs,
// texts and points. The load adds to the data object it is given; the save
// writes point labels on the layers POINT_NAMES, POINT_HEIGHTS and POINT_CODES.
template <> class DXFLoadSaveFormat<HolmvarenGeometryData> : public LoadSaveFormat<HolmvarenGeometryData>
{
public:
    // Write only the layers listed in selectedLayers and their elements.
    bool restrictToSelectedLayers = false;
    std::set<int> selectedLayers;

    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenGeometryData &data) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenGeometryData> &data) const override;
};
