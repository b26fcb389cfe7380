#pragma once

#include "js/RawObject.h"

#include <QJSValue>
#include <QObject>
#include <QString>

#include <memory>

class HolmvarenPointCloud;

namespace Holmvaren::js {

// A point cloud of the project as scripts see it. Made, kept and deleted
// by the script project object (its parent); refers to the cloud weakly, and
// every member but name raises the ReferenceError once the cloud is gone.
class PointCloud : public QObject, public RawObject<HolmvarenPointCloud>
{
    Q_OBJECT
    // Empty once the cloud is gone; writing then does nothing.
    Q_PROPERTY(QString name READ getName WRITE setName)
    // The live points; 0 once the cloud is gone.
    Q_PROPERTY(int size READ getSize)

public:
    PointCloud(Project *project, const std::shared_ptr<HolmvarenPointCloud> &cloud, QObject *parent);

    QString getName() const;
    void setName(const QString &name);
    int getSize() const;

public slots:
    // Writes the cloud in the format of path's suffix, in the project CRS's
    // axes and units; true on success. Failures are script Errors.
    bool save(const QString &path);
    // Takes the cloud out of the project; this wrapper is then no longer valid.
    void remove();
    // Cuts the cloud to boundary, a Polygon or an array of them (plan x/y,
    // odd-even), adds the cut to the project under the same name and returns
    // its wrapper; undefined when nothing lies inside.
    QJSValue clip(const QJSValue &boundary);
    bool hasNormals() const;

    // Options "neighbourhoodSize" (a number of at least 1, truncated; 7 by
    // default) and "sampleRatio" (the share of points, in [0, 1], that
    // orient the normals; all by default). Errors of the run are script Errors.
    void calculateNormals(const QJSValue &options);
    void calculateNormals();
    // Replaces the colours of the points that the project's oriented
    // photographs see with their weighted mean colour there. Errors of the
    // run are script Errors.
    void colorize();
};

} // namespace Holmvaren::js
