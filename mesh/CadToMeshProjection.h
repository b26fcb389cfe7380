#pragma once

#include <QMetaType>
#include <QVector3D>

#include <memory>
#include <optional>
#include <set>
#include <vector>

class HolmvarenGeometryData;
class HolmvarenMesh;

namespace Approximator {
class Proxy;
}

// Drapes a CAD drawing onto a mesh: points, circle centres, line and
// measurement vertices and the three defining points of arcs keep their plan
// position and take the height where a vertical ray meets the mesh, the lowest
// or the highest surface there. Vertices between hits are interpolated by plan
// distance, those before the first or after the last hit take its height; an
// element none of whose rays hits is left as it is. All rays are cast before
// the drawing is written, so a stopped run changes nothing. Used once: set
// layers and projectionMethod, then call project.
class CadToMeshProjection
{
public:
    enum ProjectionMethod
    {
        Lowest = 0,
        Highest = 1
    };

    // Neither is owned; both must outlive the projection. mesh may be null.
    CadToMeshProjection(HolmvarenGeometryData &drawing, const HolmvarenMesh *mesh);

    // Projects the elements on unlocked layers (and in layers, when set),
    // writing with the change signals off. progress may be null. Throws
    // std::logic_error "Mesh is not set" without a mesh, and the progress stop
    // when a stop is requested; does nothing for a mesh without triangles.
    void project(Approximator::Proxy *progress);

    // The heights of a sequence of points given the hit height of each (none
    // for a miss): hits keep theirs, points between two hits are interpolated
    // by plan distance, points before the first or after the last hit take
    // its height. Empty when no point has a hit.
    static std::optional<std::vector<float>> projectSequence(const std::vector<QVector3D> &points,
                                                             const std::vector<std::optional<float>> &hits);

    std::optional<std::set<int>> layers;
    ProjectionMethod projectionMethod = Lowest;

private:
    HolmvarenGeometryData &mDrawing;
    const HolmvarenMesh *mMesh;
};

Q_DECLARE_METATYPE(CadToMeshProjection::ProjectionMethod)
