#include "js/GroundControlPoint.h"

#include <QJSEngine>

namespace Holmvaren::js {

GroundControlPoint::GroundControlPoint(const Vector3 &position, bool control, QObject *parent)
    : QObject(parent), mPosition(position.x, position.y, position.z), mControl(control)
{
}

QJSValue GroundControlPoint::position() const
{
    QJSEngine *engine = qjsEngine(this);
    if (!engine)
        return {};
    return engine->newQObject(new Vector3(mPosition.x, mPosition.y, mPosition.z));
}

void GroundControlPoint::setPosition(const QJSValue &position)
{
    if (const auto *vector = qobject_cast<Vector3 *>(position.toQObject())) {
        mPosition.x = vector->x;
        mPosition.y = vector->y;
        mPosition.z = vector->z;
    }
}

} // namespace Holmvaren::js
