#include "js/Polygon.h"

#include "js/Vector2.h"

#include <QJSEngine>

namespace Holmvaren::js {

Polygon::Polygon(QObject *parent) : QObject(parent) {}

QJSValue Polygon::vertices() const
{
    QJSEngine *engine = qjsEngine(this);
    if (!engine)
        return {};
    QJSValue array = engine->newArray(static_cast<uint>(mVertices.size()));
    for (int i = 0; i < mVertexValues.size(); ++i)
        array.setProperty(static_cast<quint32>(i), mVertexValues.at(i));
    return array;
}

void Polygon::setVertices(const QJSValue &vertices)
{
    QJSEngine *engine = qjsEngine(this);
    if (!vertices.isArray()) {
        if (engine)
            engine->throwError(QJSValue::TypeError, QStringLiteral("'vertices' is not an array"));
        return;
    }
    const int count = vertices.property(QStringLiteral("length")).toInt();
    QList<Vector2 *> points;
    QList<QJSValue> values;
    points.reserve(count);
    values.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QJSValue element = vertices.property(static_cast<quint32>(i));
        auto *vertex = element.isQObject() ? qobject_cast<Vector2 *>(element.toQObject()) : nullptr;
        if (!vertex) {
            if (engine)
                engine->throwError(QJSValue::TypeError, QStringLiteral("Element in 'vertices' is not a 'Vector2'"));
            return;
        }
        points.append(vertex);
        values.append(element);
    }
    mVertices = points;
    mVertexValues = values;
}

QPolygonF Polygon::outline() const
{
    QPolygonF polygon;
    polygon.reserve(mVertices.size());
    for (const Vector2 *vertex : mVertices)
        polygon.append(QPointF(vertex->x, vertex->y));
    return polygon;
}

} // namespace Holmvaren::js
