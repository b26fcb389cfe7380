#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>

namespace Holmvaren::js {

// The global "io" of scripts: reading files of other programs.
class InputOutput : public QObject
{
    Q_OBJECT

public:
    explicit InputOutput(QObject *parent = nullptr) : QObject(parent) {}

    // The closed lines (more than two vertices) of a CAD or survey file
    // (.dxf, .txt, .koo, .ply, .xml) as an array of Polygon of absolute plan
    // coordinates, in drawing order; heights are dropped. Null for an
    // unsupported suffix. A file that cannot be read is an Error with the
    // format's messages.
    Q_INVOKABLE QJSValue importPolygons(const QString &path);
};

} // namespace Holmvaren::js
