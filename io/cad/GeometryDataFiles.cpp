#include "io/cad/GeometryDataFiles.h"

#include "io/cad/CadPointFiles.h"
#include "io/cad/LandXMLLoadSaveFormat.h"
#include "io/dxf/DXFLoadSaveFormat.h"
#include "model/LoadSaveCalls.h"

#include <functional>
#include <stdexcept>

namespace {

using Format = LoadSaveFormat<HolmvarenGeometryData>;

struct Row
{
    const char *suffix;
    std::function<std::shared_ptr<Format>()> make;
};

} // namespace

std::shared_ptr<Format> geometryDataFormatForFile(const QString &fileName)
{
    // The order of the lookup.
    static const Row rows[] = {
        {".dxf", [] { return std::make_shared<DXFLoadSaveFormat<HolmvarenGeometryData>>(); }},
        {".txt", [] { return std::make_shared<TXTLoadSaveFormat<HolmvarenGeometryData>>(); }},
        {".koo", [] { return std::make_shared<KOOLoadSaveFormat<HolmvarenGeometryData>>(); }},
        {".ply", [] { return std::make_shared<PLYLoadSaveFormat<HolmvarenGeometryData>>(); }},
        {".xml", [] { return std::make_shared<LandXMLLoadSaveFormat<HolmvarenGeometryData>>(); }},
    };
    for (const Row &row : rows)
        if (fileName.endsWith(QLatin1String(row.suffix), Qt::CaseInsensitive))
            return row.make();
    throw std::invalid_argument("Geometry data - Unsupported format");
}

LoadSaveResult writeGeometryDataFile(const std::shared_ptr<Format> &format, const HolmvarenGeometryData &data,
                                     const QString &path, Approximator::Proxy *progress, const CsHandler &handler)
{
    return saveThroughFormat(format, data, path, progress, handler);
}

LoadSaveResult readGeometryDataFile(const std::shared_ptr<Format> &format, HolmvarenGeometryData::Ptr &data,
                                    const QString &path, Approximator::Proxy *progress, const CsHandler &handler)
{
    if (!data)
        data = std::make_shared<HolmvarenGeometryData>();
    LoadSaveOptions options = makeLoadSaveOptions(path, progress, handler);
    const LoadSaveResult result = format->load(options, data);
    throwOnLoadSaveError(result);
    return result;
}
