#pragma once

#include <QObject>

namespace Holmvaren::js {

// A point or a precision for scripts; made by the factory and the records,
// owned by the script engine.
class Vector3 : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double x MEMBER x)
    Q_PROPERTY(double y MEMBER y)
    Q_PROPERTY(double z MEMBER z)

public:
    Vector3(double x_ = 0.0, double y_ = 0.0, double z_ = 0.0, QObject *parent = nullptr)
        : QObject(parent), x(x_), y(y_), z(z_)
    {
    }

    double x;
    double y;
    double z;
};

} // namespace Holmvaren::js
