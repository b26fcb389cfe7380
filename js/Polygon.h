#pragma once

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPolygonF>

namespace Holmvaren::js {

class Vector2;

// A plane outline for scripts. Its vertices are the very Vector2 objects the
// script gave; the polygon keeps them alive while it holds them.
class Polygon : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJSValue vertices READ vertices WRITE setVertices)

public:
    explicit Polygon(QObject *parent = nullptr);

    // A new script array of the vertex objects, in order.
    QJSValue vertices() const;
    // Takes an array of Vector2 objects; raises a TypeError and keeps the
    // old vertices for anything else.
    void setVertices(const QJSValue &vertices);

    const QList<Vector2 *> &vertexList() const { return mVertices; }
    // The vertices as points (x, y), unclosed.
    QPolygonF outline() const;

private:
    QList<Vector2 *> mVertices;
    // Script references that keep the vertex objects from being collected.
    QList<QJSValue> mVertexValues;
};

} // namespace Holmvaren::js
