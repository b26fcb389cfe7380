#pragma once

#include "js/RawObject.h"

#include <QJSValue>
#include <QObject>
#include <QString>

#include <memory>

class HolmvarenDOF;

namespace Holmvaren::js {

// An orthophoto of the project as scripts see it; made, kept and deleted by
// the script project object like every data-object wrapper.
class Orthophoto : public QObject, public RawObject<HolmvarenDOF>
{
    Q_OBJECT
    Q_PROPERTY(QString name READ getName WRITE setName)
    // {width, height} in pixels.
    Q_PROPERTY(QJSValue size READ getSize)
    // Ground size of a pixel column.
    Q_PROPERTY(QJSValue resolution READ getResolution)
    // {x, y, width, height}: left and top edge and ground extent, project coordinates.
    Q_PROPERTY(QJSValue rect READ getRect)

public:
    Orthophoto(Project *project, const std::shared_ptr<HolmvarenDOF> &orthophoto, QObject *parent);

    QString getName() const;
    void setName(const QString &name);
    QJSValue getSize() const;
    QJSValue getResolution() const;
    QJSValue getRect() const;

public slots:
    // Writes the orthophoto as JPEG, PNG or TIFF by path's suffix, with a
    // world file; options "split" (tiles, default on) and "maxTileSize"
    // (pixels a side, at least 1). True once written; failures are Errors.
    bool save(const QString &path, const QJSValue &options);
    bool save(const QString &path);
    // Adds a new north-up orthophoto resampled from this one and returns its
    // wrapper: options "x", "y" (outer top-left corner, project
    // coordinates), "width", "height" (pixels, at least 1, truncated to
    // whole pixels) and "resolution" (ground size of a pixel, above 0), all
    // required. This orthophoto is not changed.
    QJSValue extract(const QJSValue &options);
    // Takes the orthophoto out of the project; this wrapper is then no longer valid.
    void remove();
    // Cuts the orthophoto to boundary, a Polygon or an array of them (plan x/y,
    // odd-even), adds the cut to the project under the same name and returns
    // its wrapper; undefined when nothing lies inside.
    QJSValue clip(const QJSValue &boundary);
};

} // namespace Holmvaren::js
