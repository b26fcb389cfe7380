#pragma once

#include "crs/HolmvarenCRS.h"
#include "model/LoadSaveFormat.h"

#include <functional>
#include <optional>
#include <set>

class HolmvarenGeometryData;

// Converts (x, y, z) in the coordinates of a CRS (metres, east, north, up)
// into WGS 84 latitude, longitude (degrees) and ellipsoidal height.
using KmlCrsConverter = std::function<void(double x, double y, double z, double &lat, double &lon, double &h)>;

// The converter from source to EPSG:4979 by the first candidate operation;
// empty when there is none.
KmlCrsConverter _local_kmlSaveCreateCrsConverter(const HolmvarenCRS &source);

template <typename T> class KMLLoadSaveFormat;

// CAD data as a KML 2.2 document on WGS 84: one Folder per layer with a
// Placemark per line, measurement, circle and point. Loading is not supported.
template <> class KMLLoadSaveFormat<HolmvarenGeometryData> : public LoadSaveFormat<HolmvarenGeometryData>
{
public:
    // Orthophotos only.
    bool split = true;
    // The value of every "tessellate" element.
    bool tessellate = false;
    // Orthophotos only.
    double cellSize = -1.0;
    int maxTileSize = 16384;
    // The CRS of the data's coordinates.
    HolmvarenCRS crs;
    // The layer ids written; all when absent.
    std::optional<std::set<int>> layers;

    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenGeometryData &data) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenGeometryData> &data) const override;
};
