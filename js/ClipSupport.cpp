#include "js/ClipSupport.h"

#include "js/Polygon.h"

namespace Holmvaren::js {

bool clipOutlines(const QObject *wrapper, const QJSValue &boundary, QList<QPolygonF> &outlines)
{
    if (boundary.isArray()) {
        const int count = boundary.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < count; ++i) {
            const auto *polygon = qobject_cast<Polygon *>(boundary.property(quint32(i)).toQObject());
            if (!polygon) {
                raise(wrapper, QJSValue::TypeError, QStringLiteral("Element in 'boundary' is not a 'Polygon'"));
                return false;
            }
            outlines.append(polygon->outline());
        }
        return true;
    }
    if (const auto *polygon = qobject_cast<Polygon *>(boundary.toQObject())) {
        outlines.append(polygon->outline());
        return true;
    }
    raise(wrapper, QJSValue::TypeError, QStringLiteral("'boundary' is not a 'Polygon'"));
    return false;
}

} // namespace Holmvaren::js
