#include "js/InputOutput.h"

#include "crs/CsHandler.h"
#include "io/cad/GeometryDataFiles.h"
#include "js/Polygon.h"
#include "js/ScriptErrors.h"
#include "js/ScriptProgress.h"
#include "js/WrapperSupport.h"
#include "model/cad/CadPolygonArea.h"

#include <QJSEngine>

#include <stdexcept>

namespace Holmvaren::js {

QJSValue InputOutput::importPolygons(const QString &path)
{
    return guarded(this, [&] {
        QJSEngine *engine = qjsEngine(this);
        if (!engine)
            return QJSValue();
        std::shared_ptr<LoadSaveFormat<HolmvarenGeometryData>> format;
        try {
            format = geometryDataFormatForFile(path);
        } catch (const std::invalid_argument &) {
            return QJSValue(QJSValue::NullValue);
        }
        auto data = std::make_shared<HolmvarenGeometryData>();
        ScriptProgress progress;
        // A missing or unreadable file throws with the format's messages.
        readGeometryDataFile(format, data, path, &progress.proxy, CsHandler::defaultHandler());

        const std::vector<QPolygonF> polygons = CadUtils::closedLinePolygonsOfAllLayers(*data);
        QJSValue result = engine->newArray(static_cast<uint>(polygons.size()));
        quint32 i = 0;
        for (const QPolygonF &outline : polygons) {
            auto *polygon = new Polygon;
            const QJSValue value = engine->newQObject(polygon);
            polygon->setVertices(toVector2Array(*engine, outline));
            result.setProperty(i++, value);
        }
        return result;
    });
}

} // namespace Holmvaren::js
