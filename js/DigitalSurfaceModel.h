#pragma once

#include "js/RawObject.h"

#include <QJSValue>
#include <QObject>
#include <QString>

#include <memory>

class HolmvarenMeshCloud;

namespace Holmvaren::js {

// A digital surface model of the project as scripts see it. Made, kept and
// deleted by the script project object (its parent); refers to the model
// weakly, and every member but name raises the ReferenceError once the
// model is gone.
class DigitalSurfaceModel : public QObject, public RawObject<HolmvarenMeshCloud>
{
    Q_OBJECT
    // Empty once the model is gone; writing then does nothing.
    Q_PROPERTY(QString name READ getName WRITE setName)
    // The number of triangles; 0 once the model is gone.
    Q_PROPERTY(int size READ getSize)

public:
    DigitalSurfaceModel(Project *project, const std::shared_ptr<HolmvarenMeshCloud> &model, QObject *parent);

    QString getName() const;
    void setName(const QString &name);
    int getSize() const;

public slots:
    // Writes the model as a mesh (or a GeoTIFF for ".tif") in the format of
    // path's suffix, in the project CRS's axes and units; true on success.
    // Failures are script Errors.
    bool save(const QString &path);
    // Takes the model out of the project; this wrapper is then no longer valid.
    void remove();
    // Textures the model in place, with the options of Mesh.calculateTexture.
    void calculateTexture(const QJSValue &options);
    void calculateTexture();
};

} // namespace Holmvaren::js
