#include "model/cad/CadPolylineHelpers.h"

#include <cmath>
#include <limits>

namespace CadUtils {

std::vector<QPolygonF> closedLinePolygons(const HolmvarenGeometryData &data, const std::set<int> &layerIds)
{
    std::vector<QPolygonF> polygons;
    polygons.reserve(size_t(data.lines.size()));
    for (const HolmvarenGeometryData::Line &line : data.lines) {
        if (!line.closed || line.vertices.size() <= 2 || layerIds.count(line.layer_id) == 0)
            continue;
        QPolygonF polygon;
        polygon.reserve(line.vertices.size());
        for (const HolmvarenGeometryData::Vertex &vertex : line.vertices)
            polygon << QPointF(double(vertex.position.x()) + data.origin.x(),
                               double(vertex.position.y()) + data.origin.y());
        polygons.push_back(polygon);
    }
    return polygons;
}

bool isPastHalfLength(const HolmvarenGeometryData::AbstractPolyline &polyline, const QVector3D &point,
                      int segmentIndex)
{
    const QVector<HolmvarenGeometryData::Vertex> &vertices = polyline.vertices;
    const int n = vertices.size();
    if (n <= 1 || segmentIndex < 0 || segmentIndex > n - 2)
        return false;
    double total = 0.0;
    double before = 0.0;
    for (int k = 0; k + 1 < n; ++k) {
        const double length = (vertices[k + 1].position - vertices[k].position).length();
        total += length;
        if (k < segmentIndex)
            before += length;
    }
    before += (point - vertices[segmentIndex].position).length();
    return before > total / 2.0;
}

double projectionParameter(const QPointF &point, const QLineF &line)
{
    const QPointF ab = line.p2() - line.p1();
    const double lengthSquared = QPointF::dotProduct(ab, ab);
    if (qFuzzyCompare(lengthSquared + 1.0, 1.0))
        return std::numeric_limits<double>::infinity();
    return QPointF::dotProduct(point - line.p1(), ab) / lengthSquared;
}

std::optional<RenderUtility::SimplePoint> liftToSegment(const QLineF &line, const QPointF &point,
                                                        const Segment3D &segment)
{
    const float t = float(projectionParameter(point, line));
    RenderUtility::SimplePoint lifted;
    // A line without length has no parameter: keep the start rather than infinite coordinates.
    if (!std::isfinite(t)) {
        lifted.position = segment.first.position;
        return lifted;
    }
    lifted.position = segment.first.position + (segment.second.position - segment.first.position) * t;
    return lifted;
}

std::optional<RenderUtility::SimplePoint> trimExtendIntersection(const QLineF &line, const QPointF &point,
                                                                 const Segment3D &segment)
{
    if (point == line.p1())
        return segment.first;
    if (point == line.p2())
        return segment.second;
    return liftToSegment(line, point, segment);
}

} // namespace CadUtils
