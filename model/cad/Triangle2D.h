#pragma once

#include <QPointF>

namespace Geometry::Common {

// A plan triangle; counter-clockwise when its signed area is positive.
struct Triangle2D
{
    QPointF a;
    QPointF b;
    QPointF c;
};

} // namespace Geometry::Common
