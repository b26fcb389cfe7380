#pragma once

#include <QPointF>
#include <QPolygonF>

namespace CadUtils {

// One square cell of the label-point search.
struct LabelCell
{
    double x;
    double y;
    // Half the side of the cell.
    double h;
    // Signed distance of the centre to the polygon.
    double d;
    // Upper bound of the distance of any point of the cell: d + h * sqrt(2).
    double potential;
};

// Returns the point of the polygon (open or explicitly closed) farthest from
// its boundary, to a hundredth of its smaller extent; the first point for a
// polygon without area extent, (0, 0) for an empty one.
QPointF polygonLabelPoint(const QPolygonF &polygon);
// Returns the distance of (x, y) to the polygon's boundary: positive inside, negative outside.
double signedDistanceToPolygon(double x, double y, const QPolygonF &polygon);

} // namespace CadUtils
