#pragma once

#include "model/cad/HolmvarenGeometryData.h"

#include <QVector3D>
#include <QVector>

#include <optional>
#include <utility>
#include <vector>

// Breaking polylines (lines and measurements) and arcs at picked points. The
// functions build new elements and never change a drawing; a point that is
// not on the element, or pieces too small to keep, give an empty result.
namespace CadUtils {

using PolylineBreak =
    std::pair<HolmvarenGeometryData::AbstractPolyline, std::vector<HolmvarenGeometryData::AbstractPolyline>>;
using ArcBreak = std::pair<HolmvarenGeometryData::Arc, std::vector<HolmvarenGeometryData::Arc>>;

// Appends toAppend to vertices; a vertex whose uid is -1 or already used in
// the list gets the next uid from uidCounter.
void appendVertices(QVector<HolmvarenGeometryData::Vertex> &vertices, qint64 &uidCounter,
                    const QVector<HolmvarenGeometryData::Vertex> &toAppend);
// Appends a new vertex at position unless the last vertex is within 1e-4 of it in every coordinate.
void appendPositionIfDistinct(QVector<HolmvarenGeometryData::Vertex> &vertices, const QVector3D &position);
// Returns an open polyline with source's attributes and uid counter, holding vertices.
HolmvarenGeometryData::AbstractPolyline polylineWithVertices(const HolmvarenGeometryData::AbstractPolyline &source,
                                                             const QVector<HolmvarenGeometryData::Vertex> &vertices);

// Removes the part between the two points: (removed part, kept parts), the
// kept parts in polyline order (none, one or two).
std::optional<PolylineBreak> breakPolylineAt(const HolmvarenGeometryData::AbstractPolyline &polyline,
                                             const QVector3D &first, const QVector3D &second);
// Cuts an open polyline into two at point; a closed one gains a vertex there.
std::vector<HolmvarenGeometryData::AbstractPolyline>
splitPolylineAt(const HolmvarenGeometryData::AbstractPolyline &polyline, const QVector3D &point);
// Removes the part of the arc between the two points: (removed arc, kept arcs).
std::optional<ArcBreak> arcBreakAt(const HolmvarenGeometryData::Arc &arc, const QVector3D &first,
                                   const QVector3D &second);

} // namespace CadUtils
