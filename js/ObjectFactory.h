#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>

namespace Holmvaren::js {

// The global __factory: makes every value object that scripts create through
// the prelude functions. Stateless; owned by the script engine. Each result
// is a new object without parent, owned by the script engine.
class ObjectFactory : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE QJSValue createNewVector3(double x, double y, double z);
    Q_INVOKABLE QJSValue createNewVector2(double x, double y);
    // The vertices must be an array of Vector2; otherwise a TypeError is
    // raised and the polygon returned empty.
    Q_INVOKABLE QJSValue createNewPolygon(const QJSValue &vertices);
    // Undefined unless position is a Vector3.
    Q_INVOKABLE QJSValue createGroundControlPoint(const QJSValue &position, bool control);
    Q_INVOKABLE QJSValue createCoordinateReferenceSystem(const QString &user_input);
    Q_INVOKABLE QJSValue createCoordinateReferenceSystem(const QString &authority, const QString &code);
    // Checks that horizontal is a 2-D geographic or projected CRS and vertical
    // a vertical one; raises the first failing check.
    Q_INVOKABLE QJSValue createCompoundCoordinateReferenceSystem(const QJSValue &horizontal,
                                                                 const QJSValue &vertical);
    // Enters a camera calibration file into the calibrations consulted when
    // images are loaded; false when the file cannot be read.
    Q_INVOKABLE bool importCameraParameters(const QString &path);

private:
    QJSValue wrap(QObject *object);
};

} // namespace Holmvaren::js
