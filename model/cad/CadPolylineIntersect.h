#pragma once

#include "model/cad/PolylineSegment.h"
#include "model/cad/SimplePoint.h"

#include <QVector3D>

#include <Eigen/Core>

#include <optional>
#include <utility>

namespace CadUtils {

// Makes the end segments a and b meet where their lines cross in the plane
// with unit normal planeNormal, each new end staying on its own segment's 3-D
// line. Returns the new positions of a's and b's moving vertices; empty when
// the lines are parallel in the plane, both ends already meet, or the crossing
// lies behind the fixed vertex of a polyline of more than two vertices. For a
// two-vertex polyline the end on the far side of the crossing from its pick
// moves: from and to are exchanged when needed.
std::optional<std::pair<RenderUtility::SimplePoint, RenderUtility::SimplePoint>>
intersectPolylineEnds(RenderUtility::PolylineSegment &a, RenderUtility::PolylineSegment &b,
                      const Eigen::Vector3d &planeNormal, const QVector3D &pickOnA, const QVector3D &pickOnB);

} // namespace CadUtils
