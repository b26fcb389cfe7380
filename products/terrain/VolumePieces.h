#pragma once

#include "model/TrianglePlanes.h"
#include "model/cad/Triangle2D.h"

#include <cstdint>
#include <vector>

#include <QPolygonF>

class HolmvarenMesh;
namespace Approximator {
class Proxy;
}

// The plan pieces of two surfaces cut so that they lie exactly over one
// another, and the lifted pairs the volume sums are taken from. All
// coordinates are local to one mesh frame.
namespace volumes {

using Geometry::Common::Triangle2D;
using Triangle3D = TrianglePieces::Triangle3D;

// A plan piece of mesh triangle `index`.
struct TrianglePolygon
{
    QPointF a;
    QPointF b;
    QPointF c;
    std::uint64_t index = 0;
};

// A piece ready for pairing: its corners and the planes of its source triangle.
struct SubTriangle
{
    Triangle2D corners;
    TrianglePlanes planes;
};

// The same plan triangle lifted onto the before and the after surface.
struct Triangle3DPair
{
    Triangle3D before;
    Triangle3D after;
};

// Signed plan area (positive counter-clockwise) times the mean corner height.
double prismVolume(const Triangle3D &t);
// Twice-halved cross product length: plan area, or surface area with use3D.
double area(const Triangle3D &t, bool use3D);
// Signed plan area, positive counter-clockwise.
double signedPlanArea(const Triangle3D &t);
// Appends the three corners as new vertices and one triangle over them.
void appendToMesh(const Triangle3D &t, HolmvarenMesh &mesh);
// Appends after minus before: per before corner the after corner at the same
// plan position (else the before corner), with z = its z minus before's z.
void appendDifferenceToMesh(const Triangle3D &before, const Triangle3D &after, HolmvarenMesh &mesh);

// The pieces of every mesh triangle inside polygon (mesh-local x/y), in
// triangle order. Parallel; the result does not depend on the thread count.
void createTrianglePolygons(const HolmvarenMesh &mesh, const QPolygonF &polygon, std::vector<TrianglePolygon> &out,
                            Approximator::Proxy &progress);
// Every triangle with at least one selected vertex, whole.
void createSelectedTrianglePolygons(const HolmvarenMesh &mesh, std::vector<TrianglePolygon> &out,
                                    Approximator::Proxy &progress);
// Clips every before piece against the overlapping after pieces and lifts
// each resulting plan triangle onto both surfaces. Pairs come in before-piece
// order, then ascending after-piece order, on every thread count.
void createTriangle3DPairs(const HolmvarenMesh &before, const std::vector<TrianglePolygon> &beforePieces,
                           const HolmvarenMesh &after, const std::vector<TrianglePolygon> &afterPieces,
                           std::vector<Triangle3DPair> &out, Approximator::Proxy &progress);

// The overlap of two plan triangles as a closed polygon (counter-clockwise
// when the after piece is), or empty when they share no area.
QPolygonF clipPiece(const Triangle2D &before, const Triangle2D &after);

} // namespace volumes
