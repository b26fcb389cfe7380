#pragma once

#include "model/LoadSaveFormat.h"
#include "model/OrthophotoWorldInfo.h"

#include <QMetaType>
#include <QString>
#include <QRgb>

class HolmvarenDOF;
class HolmvarenMesh;

namespace ImageLoadSaveFormatUtils {

// What is written beside a raster orthophoto.
enum class DofExtras : int {
    Nothing = 0,
    // GeoTIFF tags and keys only (they are always written into a TIFF).
    TiffData = 1,
    WorldFile = 2,
    // A DXF drawing "<base>.dxf" with the image's frame.
    Frame = 3,
};

} // namespace ImageLoadSaveFormatUtils

// Orthophotos as JPEG, PNG and GeoTIFF images. save writes the orthophoto,
// resampled to cellSize unless that is -1 (or within 0.001 of its own
// resolution), with split as files "<base>-<n>.<suffix>" of at most
// maxTileSize pixels a side, streaming rows from the tiles of one band at a
// time; the georeference goes into the TIFF tags and, per extras, into a
// world file or a DXF frame. Every file is written to a temporary name and
// renamed when complete. load reads the image into 16384-pixel tiles
// (one per TIFF tile for tiled TIFFs), placed by worldInfo, which the
// orthophoto format lookup fills from the file's georeference.
class JPGLoadSaveFormat : public LoadSaveFormat<HolmvarenDOF>
{
public:
    bool split = true;
    double cellSize = -1.0;
    // Under transparent and uncovered pixels.
    QRgb background = 0xFFFFFFFFu;
    OrthophotoWorldInfo worldInfo;
    // JPEG sides stop at 65534 pixels: larger tiles are clamped to it.
    int maxTileSize = 65536;
    ImageLoadSaveFormatUtils::DofExtras extras = ImageLoadSaveFormatUtils::DofExtras::WorldFile;

    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenDOF &orthophoto) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenDOF> &orthophoto) const override;
};

class PNGLoadSaveFormat : public LoadSaveFormat<HolmvarenDOF>
{
public:
    bool split = true;
    double cellSize = -1.0;
    // Not used by PNG (no blending).
    QRgb background = 0x00000000u;
    OrthophotoWorldInfo worldInfo;
    int maxTileSize = 65536;
    ImageLoadSaveFormatUtils::DofExtras extras = ImageLoadSaveFormatUtils::DofExtras::WorldFile;

    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenDOF &orthophoto) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenDOF> &orthophoto) const override;
};

template <typename T> class TIFLoadSaveFormat;

template <> class TIFLoadSaveFormat<HolmvarenDOF> : public LoadSaveFormat<HolmvarenDOF>
{
public:
    bool split = true;
    double cellSize = -1.0;
    int maxTileSize = 32000;
    ImageLoadSaveFormatUtils::DofExtras extras = ImageLoadSaveFormatUtils::DofExtras::TiffData;
    QRgb background = 0x00000000u;
    OrthophotoWorldInfo worldInfo;

    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenDOF &orthophoto) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenDOF> &orthophoto) const override;
};

// A surface model (HolmvarenMeshCloud) as a one-band GeoTIFF of 32-bit float
// heights, no-data -2.0e38 in the GDAL_NODATA tag. load makes a new surface
// model from a one-band GeoTIFF of float, 32-bit integer or 8/16-bit
// unsigned samples. The option fields are the orthophoto format's and unused.
template <> class TIFLoadSaveFormat<HolmvarenMesh> : public LoadSaveFormat<HolmvarenMesh>
{
public:
    bool split = true;
    double cellSize = -1.0;
    int maxTileSize = 32000;
    ImageLoadSaveFormatUtils::DofExtras extras = ImageLoadSaveFormatUtils::DofExtras::TiffData;
    QRgb background = 0x00000000u;
    OrthophotoWorldInfo worldInfo;

    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenMesh &mesh) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenMesh> &mesh) const override;
};

// Registers the GDAL_NODATA field (42113, ASCII) with libtiff, after any
// extender installed before. Runs once, during static initialisation.
void installTiffTagExtender();

Q_DECLARE_METATYPE(ImageLoadSaveFormatUtils::DofExtras)
