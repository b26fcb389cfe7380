#pragma once

#include "model/cad/HolmvarenGeometryData.h"
#include "model/cad/SimplePoint.h"

#include <QLineF>
#include <QPointF>
#include <QPolygonF>
#include <QVector3D>

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace CadUtils {

// A 3-D segment (start, end) whose 2-D image is some QLineF.
using Segment3D = std::pair<RenderUtility::SimplePoint, RenderUtility::SimplePoint>;

// Returns the plan polygons (world x/y) of the closed lines with more than two
// vertices on the given layers, in stored order.
std::vector<QPolygonF> closedLinePolygons(const HolmvarenGeometryData &data, const std::set<int> &layerIds);
// Returns whether point, lying on segment segmentIndex, is beyond half the polyline's length.
bool isPastHalfLength(const HolmvarenGeometryData::AbstractPolyline &polyline, const QVector3D &point,
                      int segmentIndex);
// Returns the parameter of point's projection on line (0 at p1, 1 at p2); +infinity for a zero-length line.
double projectionParameter(const QPointF &point, const QLineF &line);
// Carries a point of line back onto the 3-D segment whose image line is; colour bytes are zero.
std::optional<RenderUtility::SimplePoint> liftToSegment(const QLineF &line, const QPointF &point,
                                                        const Segment3D &segment);
// As liftToSegment, but the segment's own end vertices for the line's end points.
std::optional<RenderUtility::SimplePoint> trimExtendIntersection(const QLineF &line, const QPointF &point,
                                                                 const Segment3D &segment);

} // namespace CadUtils
