#pragma once

#include "crs/HolmvarenCRS.h"
#include "model/LoadSaveFormat.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>

class HolmvarenDOF;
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

// An orthophoto for KML viewers: every tile a PNG texture laid on the ground
// by one GroundOverlay with its four corners in WGS 84. A ".kml" name gets a
// plain KML document with its textures "<base>_texture_<j>.png" beside it;
// any other name a KMZ archive holding "texture_<j>.png" and "document.kml".
// With split, parts of at most maxTileSize pixels go to "<base>-<n>.<suffix>".
// Loading is not supported.
template <> class KMLLoadSaveFormat<HolmvarenDOF> : public LoadSaveFormat<HolmvarenDOF>
{
public:
    bool split = true;
    // Not used by orthophotos.
    bool tessellate = false;
    // The output cell size; -1 keeps the orthophoto's.
    double cellSize = -1.0;
    int maxTileSize = 16384;
    // The CRS of the orthophoto's coordinates.
    HolmvarenCRS crs;
    // Not used by orthophotos.
    std::optional<std::set<int>> layers;

    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenDOF &orthophoto) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenDOF> &orthophoto) const override;
};

// Writes a KMZ archive at path (its folder made when missing): the entries in
// ascending name order, then document as "document.kml", each deflated at
// level 9 with version made by 813 and the UTF-8 flag 0x0800. The archive
// replaces an existing file only when complete; false when a step fails.
bool writeKmz(const QString &path, const std::map<QString, QByteArray> &entries, const QByteArray &document);
