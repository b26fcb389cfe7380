#include "io/dxf/LegacyProjectDxf.h"

#include "core/Approximator.h"
#include "crs/CsHandler.h"
#include "io/dxf/DXFLoadSaveFormat.h"
#include "model/HolmvarenProject.h"
#include "model/LoadSaveCalls.h"
#include "model/cad/HolmvarenGeometryData.h"

void registerLegacyProjectDxfReader()
{
    HolmvarenProject::setDxfTextReader([](const QString &text, std::shared_ptr<HolmvarenGeometryData> &data) {
        if (!data)
            data = std::make_shared<HolmvarenGeometryData>();
        const DXFLoadSaveFormat<HolmvarenGeometryData> format(text);
        Approximator::RunControl control;
        Approximator::Keys keys(control);
        Approximator::Proxy unwatched(&keys);
        // The name is never opened: the format reads the text it holds.
        LoadSaveOptions options = makeLoadSaveOptions(QStringLiteral("dummy.dxf"), &unwatched, CsHandler::defaultHandler());
        throwOnLoadSaveError(format.load(options, data));
    });
}
