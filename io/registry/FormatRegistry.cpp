#include "io/registry/FormatRegistry.h"

#include "io/cad/LandXMLLoadSaveFormat.h"
#include "io/dxf/DXFLoadSaveFormat.h"
#include "io/formats/CL3LoadSaveFormat.h"
#include "io/formats/DelimitedTextFormats.h"
#include "io/formats/E57LoadSaveFormat.h"
#include "io/formats/JsonLoadSaveFormat.h"
#include "io/formats/LASLoadSaveFormat.h"
#include "io/formats/MeshExchangeFormats.h"
#include "io/formats/OBJLoadSaveFormat.h"
#include "io/formats/PLYLoadSaveFormat.h"
#include "io/formats/Volume3DLoadSaveFormat.h"
#include "io/raster/RasterFormats.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenVolume.h"

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

template <typename T> struct Entry
{
    const char *suffix;
    std::function<std::shared_ptr<LoadSaveFormat<T>>(const QString &fileName)> make;
};

bool endsWith(const QString &fileName, const char *suffix)
{
    return fileName.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

template <typename Format> auto plain()
{
    return [](const QString &) { return std::make_shared<Format>(); };
}

// A format whose binary flag is set unless the name ends with asciiSuffix.
template <typename Format> auto binaryUnless(const char *asciiSuffix)
{
    return [asciiSuffix](const QString &fileName) {
        auto format = std::make_shared<Format>();
        format->binary = !endsWith(fileName, asciiSuffix);
        return format;
    };
}

template <typename T>
std::shared_ptr<LoadSaveFormat<T>> lookUp(const std::vector<Entry<T>> &table, const QString &fileName,
                                          const char *unsupported)
{
    for (const Entry<T> &entry : table) {
        if (endsWith(fileName, entry.suffix))
            return entry.make(fileName);
    }
    throw std::invalid_argument(unsupported);
}

} // namespace

std::shared_ptr<LoadSaveFormat<HolmvarenPointCloud>> pointCloudFormatForFile(const QString &fileName)
{
    using Cloud = HolmvarenPointCloud;
    static const std::vector<Entry<Cloud>> table = {
        {".ply", binaryUnless<PLYLoadSaveFormat<Cloud>>(".ascii.ply")},
        {".txt", plain<TXTLoadSaveFormat<Cloud>>()},
        {".koo", plain<KOOLoadSaveFormat<Cloud>>()},
        {".xyz", plain<XYZLoadSaveFormat<Cloud>>()},
        {".dsv", plain<CSVLoadSaveFormat>()},
        {".csv", plain<CSVLoadSaveFormat>()},
        {".cl3", plain<CL3LoadSaveFormat>()},
        {".pts", plain<PTSLoadSaveFormat>()},
        {".las", plain<LASLoadSaveFormat>()},
        {".laz", plain<LASLoadSaveFormat>()},
        {".e57", plain<E57LoadSaveFormat>()},
    };
    return lookUp(table, fileName, "PointCloud - Unsupported format");
}

std::shared_ptr<LoadSaveFormat<HolmvarenMesh>> meshFormatForFile(const QString &fileName)
{
    using Mesh = HolmvarenMesh;
    static const std::vector<Entry<Mesh>> table = {
        {".ply", binaryUnless<PLYLoadSaveFormat<Mesh>>(".ascii.ply")},
        {".txt", plain<TXTLoadSaveFormat<Mesh>>()},
        {".koo", plain<KOOLoadSaveFormat<Mesh>>()},
        {".dxf", plain<DXFLoadSaveFormat<Mesh>>()},
        {".stl", binaryUnless<STLLoadSaveFormat>(".ascii.stl")},
        {".obj", plain<OBJLoadSaveFormat<Mesh>>()},
        {".dae", plain<DAELoadSaveFormat>()},
        {".tif", plain<TIFLoadSaveFormat<Mesh>>()},
        {".tiff", plain<TIFLoadSaveFormat<Mesh>>()},
        {".xml", plain<LandXMLLoadSaveFormat<Mesh>>()},
    };
    return lookUp(table, fileName, "Mesh - Unsupported format");
}

std::shared_ptr<LoadSaveFormat<HolmvarenVolume>> volumeFormatForFile(const QString &fileName)
{
    using Volume = HolmvarenVolume;
    static const std::vector<Entry<Volume>> table = {
        {".json", plain<JsonLoadSaveFormat<Volume>>()},
        {".Kvvolume", plain<Volume3DLoadSaveFormat>()},
        {".xml", plain<LandXMLLoadSaveFormat<Volume>>()},
    };
    return lookUp(table, fileName, "Volume - Unsupported format");
}

bool isDelimitedTextFile(const QString &fileName)
{
    for (const char *suffix : {".txt", ".koo", ".xyz", ".csv", ".dsv", ".pts"}) {
        if (endsWith(fileName, suffix))
            return true;
    }
    return false;
}
