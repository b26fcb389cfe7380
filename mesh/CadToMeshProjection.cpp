#include "mesh/CadToMeshProjection.h"

#include "core/Approximator.h"
#include "mesh/RayIntersectionWithOrigin.h"
#include "model/HolmvarenMesh.h"
#include "model/cad/CadArcEditing.h"
#include "model/cad/CadCircleGeometry.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

using Drawing = HolmvarenGeometryData;

// Vertical rays from beyond the mesh's box towards it; heights in the drawing's frame.
class VerticalRays
{
public:
    VerticalRays(const HolmvarenMesh &mesh, const Drawing &drawing, CadToMeshProjection::ProjectionMethod method)
        : mIntersector(mesh), mOrigin(drawing.origin)
    {
        Eigen::Vector3d minimum, maximum;
        const Eigen::Vector3d centre = mesh.boundingBox(minimum, maximum);
        const double centreHeight = centre.z() + mesh.origin().z;
        // A flat mesh still gets its rays started off the surface.
        const double offset = std::max(1.05 * (maximum.z() - centre.z()), 1.0);
        const bool upwards = method == CadToMeshProjection::Lowest;
        mStartHeight = upwards ? centreHeight - offset : centreHeight + offset;
        mDirection = Eigen::Vector3d(0.0, 0.0, upwards ? 1.0 : -1.0);
    }

    std::optional<float> heightAt(const QVector3D &p) const
    {
        Eigen::Vector3d point(mOrigin.x() + double(p.x()), mOrigin.y() + double(p.y()), mStartHeight);
        if (!mIntersector.intersect(point, mDirection, &point, 0.0, std::numeric_limits<double>::max()))
            return std::nullopt;
        return float(point.z() - mOrigin.z());
    }

    // The sequence's points with their projected heights; empty when every ray misses.
    std::optional<std::vector<QVector3D>> project(const std::vector<QVector3D> &points) const
    {
        std::vector<std::optional<float>> hits;
        hits.reserve(points.size());
        for (const QVector3D &p : points)
            hits.push_back(heightAt(p));
        const std::optional<std::vector<float>> heights = CadToMeshProjection::projectSequence(points, hits);
        if (!heights)
            return std::nullopt;
        std::vector<QVector3D> projected = points;
        for (std::size_t i = 0; i < projected.size(); ++i)
            projected[i].setZ((*heights)[i]);
        return projected;
    }

private:
    RayIntersectionWithOrigin mIntersector;
    Eigen::Vector3d mOrigin;
    double mStartHeight = 0.0;
    Eigen::Vector3d mDirection;
};

std::vector<QVector3D> positionsOf(const Drawing::AbstractPolyline &polyline)
{
    std::vector<QVector3D> positions;
    positions.reserve(std::size_t(polyline.vertices.size()));
    for (const Drawing::Vertex &vertex : polyline.vertices)
        positions.push_back(vertex.position);
    return positions;
}

template <typename T>
T withPositions(T polyline, const std::vector<QVector3D> &positions)
{
    for (int i = 0; i < polyline.vertices.size(); ++i)
        polyline.vertices[i].position = positions[std::size_t(i)];
    return polyline;
}

double planLength(const QVector3D &a, const QVector3D &b)
{
    return std::hypot(double(b.x()) - double(a.x()), double(b.y()) - double(a.y()));
}

using Projected = std::vector<std::pair<int, std::vector<QVector3D>>>;

} // namespace

CadToMeshProjection::CadToMeshProjection(HolmvarenGeometryData &drawing, const HolmvarenMesh *mesh)
    : mDrawing(drawing), mMesh(mesh)
{
    qRegisterMetaType<CadToMeshProjection::ProjectionMethod>("CadToMeshProjection::ProjectionMethod");
}

std::optional<std::vector<float>> CadToMeshProjection::projectSequence(const std::vector<QVector3D> &points,
                                                                       const std::vector<std::optional<float>> &hits)
{
    std::vector<float> heights(points.size(), 0.0f);
    std::optional<std::size_t> lastHit;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!hits[i])
            continue;
        heights[i] = *hits[i];
        if (!lastHit) {
            for (std::size_t k = 0; k < i; ++k)
                heights[k] = *hits[i];
        } else if (i > *lastHit + 1) {
            // Interpolate by plan length along the sequence between the two hits.
            std::vector<double> along(i - *lastHit + 1, 0.0);
            for (std::size_t k = *lastHit + 1; k <= i; ++k)
                along[k - *lastHit] = along[k - *lastHit - 1] + planLength(points[k - 1], points[k]);
            const double total = along.back();
            const double from = heights[*lastHit];
            for (std::size_t k = *lastHit + 1; k < i; ++k) {
                const double share = total > 0.0 ? along[k - *lastHit] / total : 0.0;
                heights[k] = float(from + share * (double(heights[i]) - from));
            }
        }
        lastHit = i;
    }
    if (!lastHit)
        return std::nullopt;
    for (std::size_t k = *lastHit + 1; k < points.size(); ++k)
        heights[k] = heights[*lastHit];
    return heights;
}

void CadToMeshProjection::project(Approximator::Proxy *progress)
{
    if (!mMesh)
        throw std::logic_error("Mesh is not set");
    if (mMesh->triangles().empty())
        return;
    const VerticalRays rays(*mMesh, mDrawing, projectionMethod);
    const std::size_t elementCount = std::size_t(mDrawing.points.size() + mDrawing.circles.size() +
                                                 mDrawing.lines.size() + mDrawing.measurements.size() +
                                                 mDrawing.arcs.size());
    const std::shared_ptr<Approximator::Stepper> stepper =
        progress ? progress->cast<Approximator::Stepper>(std::max<std::size_t>(elementCount, 1)) : nullptr;
    // A check point, then whether the element is to be projected.
    const auto wanted = [&](const auto &element) {
        if (stepper) {
            stepper->checkPoint();
            stepper->step();
        }
        const auto layer = mDrawing.layers.constFind(element.layer_id);
        if (layer != mDrawing.layers.constEnd() && layer->locked)
            return false;
        return !layers || layers->count(element.layer_id) != 0;
    };
    const auto gather = [&](const auto &elements, auto positions, Projected &out) {
        for (int i = 0; i < elements.size(); ++i)
            if (wanted(elements[i]))
                if (auto projected = rays.project(positions(elements[i])))
                    out.emplace_back(i, std::move(*projected));
    };

    Projected points, circles, lines, measurements, arcs;
    gather(mDrawing.points, [](const Drawing::Point &p) { return std::vector<QVector3D>{p.location}; }, points);
    gather(mDrawing.circles, [](const Drawing::Circle &c) { return std::vector<QVector3D>{c.center}; }, circles);
    gather(mDrawing.lines, [](const Drawing::Line &l) { return positionsOf(l); }, lines);
    gather(mDrawing.measurements, [](const Drawing::Measurement &m) { return positionsOf(m); }, measurements);
    gather(mDrawing.arcs,
           [](const Drawing::Arc &a) {
               return std::vector<QVector3D>{CadUtils::circlePointAtAngle(a, a.start_point_angle),
                                             CadUtils::circlePointAtAngle(a, a.mid_point_angle),
                                             CadUtils::circlePointAtAngle(a, a.end_point_angle)};
           },
           arcs);

    const Eigen::Vector3d origin = mDrawing.origin;
    for (const auto &[index, projected] : points) {
        Drawing::Point point = mDrawing.points[index];
        point.location = projected[0];
        mDrawing.replacePoint(index, point, origin, false);
    }
    for (const auto &[index, projected] : circles) {
        Drawing::Circle circle = mDrawing.circles[index];
        circle.center = projected[0];
        mDrawing.replaceCircle(index, circle, origin, false);
    }
    for (const auto &[index, projected] : lines)
        mDrawing.replaceLine(index, withPositions(mDrawing.lines[index], projected), origin, false);
    for (const auto &[index, projected] : measurements)
        mDrawing.replaceMeasurement(index, withPositions(mDrawing.measurements[index], projected), origin, false);
    // Highest index first: removing an arc must not shift the ones still to be written.
    for (auto it = arcs.rbegin(); it != arcs.rend(); ++it) {
        const auto &[index, projected] = *it;
        if (const std::optional<Drawing::Arc> arc = CadUtils::arcFromThreePoints(projected[0], projected[1], projected[2])) {
            Drawing::Arc replaced = mDrawing.arcs[index];
            CadUtils::copyArcGeometry(replaced, *arc);
            mDrawing.replaceArc(index, replaced, origin, false);
            continue;
        }
        const Drawing::Arc &stored = mDrawing.arcs[index];
        Drawing::Line line;
        line.uid = -1;
        line.layer_id = stored.layer_id;
        line.color = stored.color;
        line.line_weight = stored.line_weight;
        for (const QVector3D &p : projected)
            line.vertices.append(Drawing::Vertex(p));
        mDrawing.removeArc(index, false);
        mDrawing.addLines({line}, origin, false);
    }
}
