#pragma once

#include <QObject>

namespace Holmvaren::js {

// A point of the plane for scripts; made by the factory, owned by the script
// engine unless a Polygon holds it.
class Vector2 : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double x MEMBER x)
    Q_PROPERTY(double y MEMBER y)

public:
    Vector2(double x_, double y_, QObject *parent = nullptr) : QObject(parent), x(x_), y(y_) {}

    double x;
    double y;
};

} // namespace Holmvaren::js
