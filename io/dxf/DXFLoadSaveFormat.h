#pragma once

#include "model/LoadSaveFormat.h"

#include <set>

#include <QString>

class HolmvarenGeometryData;
class HolmvarenMesh;
class HolmvarenDOF;

template <typename T> class DXFLoadSaveFormat;

// CAD data as an ASCII DXF drawing: layers, lines, polylines, circles, arcs,
// texts and points. The load adds to the data object it is given; the save
// writes point labels on the layers POINT_NAMES, POINT_HEIGHTS and POINT_CODES.
template <> class DXFLoadSaveFormat<HolmvarenGeometryData> : public LoadSaveFormat<HolmvarenGeometryData>
{
public:
    DXFLoadSaveFormat() = default;
    // Loads from text instead of the named file, which is never opened.
    explicit DXFLoadSaveFormat(const QString &text) : mText(text), mOverText(true) {}

    // Write only the layers listed in selectedLayers and their elements.
    bool restrictToSelectedLayers = false;
    std::set<int> selectedLayers;

    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenGeometryData &data) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenGeometryData> &data) const override;

private:
    QString mText;
    bool mOverText = false;
};

// A mesh as one closed 3-D polyline per triangle on the layer named after the
// mesh, beside the five layers of the profile drawings. Loading is not
// implemented.
template <> class DXFLoadSaveFormat<HolmvarenMesh> : public LoadSaveFormat<HolmvarenMesh>
{
public:
    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenMesh &mesh) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenMesh> &mesh) const override;
};

// An orthophoto as one IMAGE per tile on layer "0", each referring to a PNG
// "<base>_img<i>.png" written beside the drawing. Loading is not implemented.
template <> class DXFLoadSaveFormat<HolmvarenDOF> : public LoadSaveFormat<HolmvarenDOF>
{
public:
    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenDOF &orthophoto) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenDOF> &orthophoto) const override;
};

// The red closed frame (layer "Frames") of an orthophoto's world rectangle,
// written beside a raster orthophoto: x, y the top-left corner, height
// negative for a north-up image. False when the file cannot be written.
bool writeOrthophotoFrameDxf(const QString &fileName, double x, double y, double width, double height);
