#pragma once

#include "io/formats/OBJLoadSaveFormat.h"
#include "model/cad/HolmvarenGeometryData.h"

// The points ("p") and polylines ("l") of a Wavefront OBJ file as CAD data;
// "g" picks the layer of what follows. Coordinates are metres as they stand.
// Faces and every other statement are passed over; saving is not implemented.
template <> class OBJLoadSaveFormat<HolmvarenGeometryData> : public LoadSaveFormat<HolmvarenGeometryData>
{
public:
    // Those of the mesh format; this load reads neither.
    bool useTexture = true;
    bool colors = true;

    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenGeometryData &data) const override;
    // Indices count from 1, or back from the last vertex read when negative;
    // a statement with an invalid index is dropped.
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenGeometryData> &data) const override;
};
