#include "model/cad/CadPolylineBreak.h"

#include "model/cad/CadArcEditing.h"
#include "model/cad/CadCircleGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace CadUtils {

namespace {

using Vertex = HolmvarenGeometryData::Vertex;
using VertexList = QVector<Vertex>;
using Polyline = HolmvarenGeometryData::AbstractPolyline;
using Arc = HolmvarenGeometryData::Arc;

constexpr float kCoordinateTolerance = 1e-4f;
// The single-precision square of the coordinate tolerance.
constexpr float kSquaredTolerance = kCoordinateTolerance * kCoordinateTolerance;
constexpr float kArcRadiusTolerance = 1e-4f;
constexpr float kAngleTolerance = 0.01f;

bool sameVertex(const QVector3D &a, const QVector3D &b)
{
    return std::abs(a.x() - b.x()) < kCoordinateTolerance && std::abs(a.y() - b.y()) < kCoordinateTolerance &&
           std::abs(a.z() - b.z()) < kCoordinateTolerance;
}

void appendIfDistinct(VertexList &vertices, const Vertex &vertex)
{
    if (!vertices.isEmpty() && sameVertex(vertices.last().position, vertex.position))
        return;
    vertices.append(vertex);
}

int segmentCount(const Polyline &polyline)
{
    const int n = polyline.vertices.size();
    return polyline.closed ? n : n - 1;
}

QVector3D segmentVector(const Polyline &polyline, int k)
{
    const int n = polyline.vertices.size();
    return polyline.vertices[(k + 1) % n].position - polyline.vertices[k].position;
}

struct Location
{
    int segment = -1;
    QVector3D foot;
    double along = 0.0;
};

// The first segment whose closest point lies within the tolerance of point.
std::optional<Location> locate(const Polyline &polyline, const QVector3D &point)
{
    double cumulative = 0.0;
    for (int k = 0; k < segmentCount(polyline); ++k) {
        const QVector3D start = polyline.vertices[k].position;
        const QVector3D d = segmentVector(polyline, k);
        const float lengthSquared = QVector3D::dotProduct(d, d);
        if (lengthSquared >= kSquaredTolerance) {
            const float t = std::clamp(QVector3D::dotProduct(point - start, d) / lengthSquared, 0.0f, 1.0f);
            const QVector3D foot = start + d * t;
            const QVector3D off = point - foot;
            if (QVector3D::dotProduct(off, off) <= kSquaredTolerance)
                return Location{k, foot, cumulative + double(d.length()) * double(t)};
        }
        cumulative += double(d.length());
    }
    return std::nullopt;
}

double totalLength(const Polyline &polyline)
{
    double total = 0.0;
    for (int k = 0; k < segmentCount(polyline); ++k)
        total += double(segmentVector(polyline, k).length());
    return total;
}

// A piece of source from start to end, its mid angle halfway.
Arc arcPiece(const Arc &source, float start, float end)
{
    return arcLike(source, start, (start + end) / 2.0f, end);
}

} // namespace

void appendVertices(QVector<Vertex> &vertices, qint64 &uidCounter, const QVector<Vertex> &toAppend)
{
    for (const Vertex &vertex : toAppend) {
        Vertex added = vertex;
        bool renumber = added.uid == -1;
        for (int i = 0; !renumber && i < vertices.size(); ++i)
            renumber = vertices[i].uid == added.uid;
        if (renumber)
            added.uid = ++uidCounter;
        vertices.append(added);
    }
}

void appendPositionIfDistinct(QVector<Vertex> &vertices, const QVector3D &position)
{
    appendIfDistinct(vertices, Vertex(position));
}

Polyline polylineWithVertices(const Polyline &source, const QVector<Vertex> &vertices)
{
    Polyline result;
    result.uid = source.uid;
    result.layer_id = source.layer_id;
    result.color = source.color;
    result.line_weight = source.line_weight;
    result.vertex_uid_counter = source.vertex_uid_counter;
    result.closed = false;
    appendVertices(result.vertices, result.vertex_uid_counter, vertices);
    return result;
}

std::optional<PolylineBreak> breakPolylineAt(const Polyline &polyline, const QVector3D &first,
                                             const QVector3D &second)
{
    const int n = polyline.vertices.size();
    if (n < 2)
        return std::nullopt;
    const double total = totalLength(polyline);
    std::optional<Location> a = locate(polyline, first);
    std::optional<Location> b = locate(polyline, second);
    if (!a || !b)
        return std::nullopt;
    if (b->along < a->along)
        std::swap(a, b);
    const auto positionOf = [&](int index) { return polyline.vertices[index % n].position; };

    VertexList middle;
    appendPositionIfDistinct(middle, a->foot);
    for (int l = a->segment + 1; l <= b->segment; ++l)
        appendPositionIfDistinct(middle, positionOf(l));
    appendPositionIfDistinct(middle, b->foot);

    if (polyline.closed) {
        VertexList other;
        appendPositionIfDistinct(other, b->foot);
        const int count = a->segment == b->segment ? n : (a->segment + n - b->segment) % n;
        for (int c = 0; c < count; ++c)
            appendPositionIfDistinct(other, positionOf(b->segment + 1 + c));
        appendPositionIfDistinct(other, a->foot);
        const double middleLength = b->along - a->along;
        const bool middleRemoved = middleLength <= total - middleLength;
        const VertexList &removed = middleRemoved ? middle : other;
        const VertexList &kept = middleRemoved ? other : middle;
        if (removed.size() < 2 || kept.size() < 2)
            return std::nullopt;
        return PolylineBreak{polylineWithVertices(polyline, removed), {polylineWithVertices(polyline, kept)}};
    }

    if (middle.size() < 2)
        return std::nullopt;
    VertexList before;
    for (int l = 0; l <= a->segment; ++l)
        appendPositionIfDistinct(before, positionOf(l));
    appendPositionIfDistinct(before, a->foot);
    VertexList after;
    appendPositionIfDistinct(after, b->foot);
    for (int l = b->segment + 1; l < n; ++l)
        appendPositionIfDistinct(after, positionOf(l));

    std::vector<Polyline> kept;
    if (before.size() > 1)
        kept.push_back(polylineWithVertices(polyline, before));
    if (after.size() > 1)
        kept.push_back(polylineWithVertices(polyline, after));
    return PolylineBreak{polylineWithVertices(polyline, middle), std::move(kept)};
}

std::vector<Polyline> splitPolylineAt(const Polyline &polyline, const QVector3D &point)
{
    const int n = polyline.vertices.size();
    if (n < 2)
        return {};
    const std::optional<Location> at = locate(polyline, point);
    if (!at)
        return {};
    const Vertex breakVertex(at->foot);
    const int h = at->segment;

    if (polyline.closed) {
        VertexList ring;
        for (int l = 0; l <= h; ++l)
            appendIfDistinct(ring, polyline.vertices[l]);
        appendIfDistinct(ring, breakVertex);
        for (int l = h + 1; l < n; ++l)
            appendIfDistinct(ring, polyline.vertices[l]);
        if (ring.size() <= 2)
            return {};
        Polyline piece = polylineWithVertices(polyline, ring);
        piece.closed = true;
        return {piece};
    }

    VertexList firstList;
    for (int l = 0; l <= h; ++l)
        appendIfDistinct(firstList, polyline.vertices[l]);
    appendIfDistinct(firstList, breakVertex);
    VertexList secondList;
    appendIfDistinct(secondList, breakVertex);
    for (int l = h + 1; l < n; ++l)
        appendIfDistinct(secondList, polyline.vertices[l]);
    if (firstList.size() <= 1 || secondList.size() <= 1)
        return {};
    return {polylineWithVertices(polyline, firstList), polylineWithVertices(polyline, secondList)};
}

std::optional<ArcBreak> arcBreakAt(const Arc &arc, const QVector3D &first, const QVector3D &second)
{
    if (arc.radius <= kArcRadiusTolerance)
        return std::nullopt;
    const float s = arc.start_point_angle;
    const float e = arc.end_point_angle;
    const float sweep = (s > e ? e + 360.0f : e) - s;
    if (sweep <= kAngleTolerance)
        return std::nullopt;
    const auto relativeAngle = [&](const QVector3D &point) {
        float r = angleOfPoint(arc, point) - s;
        if (r < 0.0f)
            r += 360.0f;
        if (r > sweep)
            r = (360.0f - r < r - sweep) ? 0.0f : sweep;
        return r;
    };
    const float r1 = relativeAngle(first);
    const float r2 = relativeAngle(second);
    const float lo = std::min(r1, r2);
    const float hi = std::max(r1, r2);
    if (hi - lo < kAngleTolerance)
        return std::nullopt;

    std::vector<Arc> kept;
    if (lo > kAngleTolerance)
        kept.push_back(arcPiece(arc, s, s + lo));
    if (sweep - hi > kAngleTolerance)
        kept.push_back(arcPiece(arc, s + hi, s + sweep));
    return ArcBreak{arcPiece(arc, s + lo, s + hi), std::move(kept)};
}

} // namespace CadUtils
