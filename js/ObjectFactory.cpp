#include "js/ObjectFactory.h"

#include "camera/CameraCalibrations.h"
#include "camera/CameraParameters.h"
#include "js/CoordinateReferenceSystem.h"
#include "js/GroundControlPoint.h"
#include "js/Polygon.h"
#include "js/ScriptErrors.h"
#include "js/Vector2.h"
#include "js/Vector3.h"

#include <QJSEngine>

namespace Holmvaren::js {

QJSValue ObjectFactory::wrap(QObject *object)
{
    QJSEngine *engine = qjsEngine(this);
    if (!engine) {
        delete object;
        return {};
    }
    return engine->newQObject(object);
}

QJSValue ObjectFactory::createNewVector3(double x, double y, double z)
{
    return wrap(new Vector3(x, y, z));
}

QJSValue ObjectFactory::createNewVector2(double x, double y)
{
    return wrap(new Vector2(x, y));
}

QJSValue ObjectFactory::createNewPolygon(const QJSValue &vertices)
{
    auto *polygon = new Polygon;
    QJSValue result = wrap(polygon);
    polygon->setVertices(vertices);
    return result;
}

QJSValue ObjectFactory::createGroundControlPoint(const QJSValue &position, bool control)
{
    const auto *vector = qobject_cast<Vector3 *>(position.toQObject());
    if (!vector)
        return {};
    return wrap(new GroundControlPoint(*vector, control));
}

QJSValue ObjectFactory::createCoordinateReferenceSystem(const QString &user_input)
{
    return guarded(this, [&] { return wrap(new CoordinateReferenceSystem(user_input)); });
}

QJSValue ObjectFactory::createCoordinateReferenceSystem(const QString &authority, const QString &code)
{
    return guarded(this, [&] { return wrap(new CoordinateReferenceSystem(authority, code)); });
}

QJSValue ObjectFactory::createCompoundCoordinateReferenceSystem(const QJSValue &horizontal,
                                                                const QJSValue &vertical)
{
    const auto *h = qobject_cast<CoordinateReferenceSystem *>(horizontal.toQObject());
    if (!h)
        return raise(this, QJSValue::TypeError, QStringLiteral("'horizontal' is not a CoordinateReferenceSystem"));
    const auto *v = qobject_cast<CoordinateReferenceSystem *>(vertical.toQObject());
    if (!v)
        return raise(this, QJSValue::TypeError, QStringLiteral("'vertical' is not a CoordinateReferenceSystem"));
    const HolmvarenCRS::Type horizontalType = h->crs().type();
    if (horizontalType != HolmvarenCRS::Geographic2D && horizontalType != HolmvarenCRS::Projected)
        return raise(this, QJSValue::GenericError,
                     QStringLiteral("'horizontal' is not horizontal type coordinate reference system"));
    if (v->crs().type() != HolmvarenCRS::Vertical)
        return raise(this, QJSValue::GenericError,
                     QStringLiteral("'vertical' is not vertical type coordinate reference system"));
    return guarded(this, [&] {
        return wrap(new CoordinateReferenceSystem(HolmvarenCRS::compound(h->crs(), v->crs())));
    });
}

bool ObjectFactory::importCameraParameters(const QString &path)
{
    return guarded(this, [&] {
        auto parameters = readCameraParameters(path);
        if (!parameters)
            return false;
        registerCameraCalibration(std::move(parameters));
        return true;
    });
}

} // namespace Holmvaren::js
