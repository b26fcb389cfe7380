#pragma once

#include "js/Vector3.h"

#include <QJSValue>
#include <QObject>

namespace Holmvaren::js {

// A ground control point for scripts: a position it owns outright and the
// control flag. Owned by the script engine.
class GroundControlPoint : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJSValue position READ position WRITE setPosition)
    Q_PROPERTY(bool control MEMBER mControl)

public:
    GroundControlPoint(const Vector3 &position, bool control, QObject *parent = nullptr);

    // A new script-owned copy of the position.
    QJSValue position() const;
    // Copies a Vector3's coordinates; any other value is ignored.
    void setPosition(const QJSValue &position);

    const Vector3 &positionValue() const { return mPosition; }
    bool control() const { return mControl; }

private:
    Vector3 mPosition;
    bool mControl;
};

} // namespace Holmvaren::js
