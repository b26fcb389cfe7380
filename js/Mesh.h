#pragma once

#include "js/RawObject.h"

#include <QJSValue>
#include <QObject>
#include <QString>

#include <memory>

class HolmvarenMesh;

namespace Holmvaren::js {

// A triangle mesh of the project (not a surface model) as scripts see it.
// Made, kept and deleted by the script project object (its parent); refers
// to the mesh weakly, and every member but name raises the ReferenceError
// once the mesh is gone.
class Mesh : public QObject, public RawObject<HolmvarenMesh>
{
    Q_OBJECT
    // Empty once the mesh is gone; writing then does nothing.
    Q_PROPERTY(QString name READ getName WRITE setName)
    // The number of triangles; 0 once the mesh is gone.
    Q_PROPERTY(int size READ getSize)

public:
    Mesh(Project *project, const std::shared_ptr<HolmvarenMesh> &mesh, QObject *parent);

    QString getName() const;
    void setName(const QString &name);
    int getSize() const;

public slots:
    // Writes the mesh in the format of path's suffix, in the project CRS's
    // axes and units; true on success. Failures are script Errors.
    bool save(const QString &path);
    // Takes the mesh out of the project; this wrapper is then no longer valid.
    void remove();
    // Cuts the mesh to boundary, a Polygon or an array of them (plan x/y,
    // odd-even), adds the cut to the project under the same name and returns
    // its wrapper; undefined when nothing lies inside.
    QJSValue clip(const QJSValue &boundary);
    // Adds a simplified copy of the mesh to the project and returns its
    // wrapper; the mesh keeps its triangles. options: "simplificationFactor"
    // (target = factor x triangles) and/or "maxTriangles" (an upper bound);
    // one of them is required. Negative or non-finite values are RangeErrors.
    QJSValue simplify(const QJSValue &options);
    QJSValue simplify();
    // Colours the vertices from the project's oriented photographs. options:
    // "interpolationMaxIterations" (500), "interpolationTolerance" (0.1),
    // "interpolationEnabled" (true; fills unseen vertices from their
    // neighbours), "blankColor" (0xAARRGGBB of vertices left without colour,
    // opaque black). Negative or non-finite numbers are RangeErrors; errors
    // of the run are script Errors.
    void colorize(const QJSValue &options);
    void colorize();
    // Textures the mesh in place from the project's oriented photographs.
    // options: "level" (a TextureResolutionLevel, Full), "photoconsistencyCheck"
    // (true), "colorCorrection" (true); a wrong value is a TypeError, errors
    // of the run are script Errors.
    void calculateTexture(const QJSValue &options);
    void calculateTexture();
};

// The triangle count of mesh as a script int (saturated).
int scriptTriangleCount(const HolmvarenMesh &mesh);
// Saves mesh (a mesh or a surface model) to path with the format of its
// suffix and the project's coordinate handler; true on success. Throws
// std::invalid_argument for an unknown suffix or a failed write.
bool saveMeshFile(Project *project, const HolmvarenMesh &mesh, const QString &path);

} // namespace Holmvaren::js
