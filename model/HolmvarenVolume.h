#pragma once

#include "model/HolmvarenMesh.h"
#include "core/HolmvarenRenderedObject.h"
#include "model/LoadSaveFormat.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <QDataStream>
#include <QMetaType>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVector>

#include <Eigen/Core>

class CsHandler;

// The stored result of one cut/fill measurement between a surface before
// and a surface after. The plain members are read and written directly and
// emit nothing; the border vectors are derived and valid only after
// updateBorders ran on the current meshes and polygon. Built on a worker
// thread, then used from the main thread; nothing locks.
class HolmvarenVolume : public QObject, public HolmvarenRenderedObject
{
    Q_OBJECT
    Q_INTERFACES(HolmvarenRenderedObject)

public:
    using Ptr = std::shared_ptr<HolmvarenVolume>;
    // (vertex index in meshBefore, vertex index in meshAfter).
    using VertexPair = std::pair<std::size_t, std::size_t>;

    // Named "New volume" (translated now), with three new empty meshes.
    HolmvarenVolume();
    ~HolmvarenVolume() override;

    // Emits volumesModelChanged(false).
    void notifyNameChanged() override;
    // Emits volumesRenderChanged(false).
    void notifyRenderChanged() override;

    // Fills the box around the before and after surfaces in meshBefore's
    // local frame (the zero box when both are empty); returns its centre.
    Eigen::Vector3d boundingBox(Eigen::Vector3d &min, Eigen::Vector3d &max) const;
    // Recomputes cornerVertexPairs and borderVertexPairs; returns true.
    bool updateBorders();
    // The boundary vertices of mesh that lie within 0.001 of polygon
    // (project coordinates, at least one point), ordered along it, not closed.
    static std::vector<std::size_t> orderedBorderVertices(const HolmvarenMesh::Ptr &mesh,
                                                          const QVector<QPointF> &polygon);

    // Saves volume through format with a copy of handler; throws
    // std::invalid_argument with the messages joined by blanks on failure.
    static LoadSaveResult save(const std::shared_ptr<LoadSaveFormat<HolmvarenVolume>> &format,
                               const HolmvarenVolume &volume, const QString &path, Approximator::Proxy *progress,
                               const CsHandler &handler);
    // Loads into a new volume stored in volume before reading, named after
    // the file's complete base name; throws std::invalid_argument with the
    // joined messages on failure (volume then holds the partial object).
    // On success the volume is moved to the application's thread.
    static LoadSaveResult load(const std::shared_ptr<LoadSaveFormat<HolmvarenVolume>> &format, Ptr &volume,
                               const QString &path, Approximator::Proxy *progress, const CsHandler &handler);

    double fill = 0.0;
    // Non-negative.
    double cut = 0.0;
    double area2D = 0.0;
    double area3D = 0.0;
    // Outline of the measured region in project x, y; may repeat its first point.
    QVector<QPointF> selectionPolygon;
    bool selectionPolygonGenerated = false;
    // Never null; decoders fill these objects in place.
    HolmvarenMesh::Ptr meshBefore;
    HolmvarenMesh::Ptr meshAfter;
    HolmvarenMesh::Ptr meshDiff;
    // Boundary vertices on the polygon, in order along it.
    std::vector<VertexPair> borderVertexPairs;
    // One pair per polygon corner that is a vertex of both meshes.
    std::vector<VertexPair> cornerVertexPairs;

signals:
    void volumesModelChanged(bool reset_view = false);
    void volumesRenderChanged(bool reset_view = false);
};

// Stream operators for Qt's meta-type registration; they transfer nothing.
QDataStream &operator<<(QDataStream &stream, const HolmvarenVolume::Ptr &volume);
QDataStream &operator>>(QDataStream &stream, HolmvarenVolume::Ptr &volume);

Q_DECLARE_METATYPE(HolmvarenVolume::Ptr)
