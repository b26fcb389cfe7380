#pragma once

#include <QVector3D>
#include <QtGlobal>

namespace RenderUtility {

// The point record of the snapping layer: a position followed by the colour
// bytes of the snapped point (zero when the point was computed).
struct SimplePoint
{
    QVector3D position;
    quint8 red = 0;
    quint8 green = 0;
    quint8 blue = 0;
};

} // namespace RenderUtility
