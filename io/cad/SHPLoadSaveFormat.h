#pragma once

#include "model/LoadSaveFormat.h"

#include <optional>
#include <set>

class HolmvarenGeometryData;

// CAD data as an ESRI Shapefile (.shp, .shx and a .dbf table of one "ID"
// column): one PolyLineZ record per layer that holds lines, measurements or
// circles, one part per element; closed lines and circles close their ring.
// Points, arcs and texts are not written. Loading is not supported.
class SHPLoadSaveFormat : public LoadSaveFormat<HolmvarenGeometryData>
{
public:
    // The layer ids written; all when absent.
    std::optional<std::set<int>> layers;

    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenGeometryData &data) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenGeometryData> &data) const override;
};
