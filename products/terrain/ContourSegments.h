#pragma once

#include "camera/Triangle3D.h"

#include <optional>
#include <vector>

#include <QList>
#include <QVector3D>

// The cut of one triangle with one level plane, in local coordinates.
struct ContourSegment
{
    QVector3D a;
    QVector3D b;
};

// The steps of the contour-line calculation, one triangle or one level at a
// time. Heights: a level index k lies at world height k * equidistance;
// world = originZ + local z.
namespace contour_lines {

using Polyline = QList<QVector3D>;

// Ends closer than this in x and in y (strictly, single precision) are joined.
constexpr float MatchTolerance = 0.0001f;

// Appends the level indices the triangle spans, ascending (both bounds
// inclusive). A triangle with a corner height that is not finite spans none.
// Throws std::invalid_argument for a level index beyond 32 bits.
void appendTriangleLevels(const Triangle3D &triangle, double originZ, double equidistance, std::vector<int> &levels);

// The triangle's segment at level k: the cut points of the edges (a, b),
// (b, c), (a, c), the farthest pair when the level passes a corner. Each edge
// is interpolated from its lower end, so an edge shared by two triangles is
// cut at one point. Empty when fewer than two cut points are finite.
std::optional<ContourSegment> triangleSegment(const Triangle3D &triangle, int level, double originZ,
                                              double equidistance);

// The end of segment that continues a polyline ending at p: the other end
// when p matches one end, the end farther from p when it matches both (the
// first on a tie), nothing when it matches neither. Heights are not compared.
std::optional<QVector3D> otherEnd(const QVector3D &p, const ContourSegment &segment);

// Chains the segments of one level into polylines. Each polyline starts with
// the first unused segment and grows at both ends by the matching segment
// whose continuing end lies nearest (the earliest segment on ties); matching
// ends are looked up in a hash on the tolerance grid. A polyline whose last
// segment meets both of its ends exactly is closed (first point = last).
QList<Polyline> joinSegments(const std::vector<ContourSegment> &segments);

} // namespace contour_lines
