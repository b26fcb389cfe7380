#include "model/cad/CadPolygonArea.h"

#include "model/algorithms/earclip/PointProviderMappedFrom3D.h"
#include "model/cad/CadPolylineHelpers.h"

#include <cmath>

namespace CadUtils {

namespace EarclipPointEdgeProvider {

namespace {

std::vector<algorithms::earclip::Edge> ringOfEdges(std::size_t n)
{
    std::vector<algorithms::earclip::Edge> edges;
    if (n == 0)
        return edges;
    for (std::size_t i = 0; i + 1 < n; ++i)
        edges.push_back({i, i + 1});
    edges.push_back({n - 1, 0});
    return edges;
}

} // namespace

Geometry3D::Geometry3D(std::vector<std::array<float, 3>> points) : mPoints(std::move(points))
{
    edges = ringOfEdges(mPoints.size());
}

Geometry2D::Geometry2D(std::vector<std::array<float, 2>> points) : mPoints(std::move(points))
{
    edges = ringOfEdges(mPoints.size());
}

} // namespace EarclipPointEdgeProvider

namespace {

using algorithms::earclip::SectionPoint;
using Triangles = std::vector<std::array<std::size_t, 3>>;

double doubledArea(const SectionPoint &a, const SectionPoint &b, const SectionPoint &c)
{
    return (double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]);
}

double shoelace(const std::vector<SectionPoint> &ring)
{
    double sum = 0;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        sum += double(ring[j][0]) * ring[i][1] - double(ring[i][0]) * ring[j][1];
    return std::abs(sum) / 2;
}

// Triangles of the provider's polygon as indices of its points, only when they cover the
// traced rings completely (compared in the fitted plane).
std::optional<Triangles> completeTriangles(const algorithms::earclip::PointEdgeProvider3DInterface<float> &provider)
{
    using namespace algorithms::earclip;
    const PointProviderMappedFrom3D<float> mapped(provider);
    const TriangulationResult result = triangulate(mapped.sections());
    if (result.status != TriangulationStatus::Ok || result.triangles.empty())
        return std::nullopt;

    std::vector<SectionPoint> points;
    for (const auto &section : mapped.sections())
        points.insert(points.end(), section.begin(), section.end());
    double covered = 0;
    for (const auto &t : result.triangles)
        covered += std::abs(doubledArea(points[t[0]], points[t[1]], points[t[2]])) / 2;
    double enclosed = shoelace(mapped.sections().front());
    for (std::size_t k = 1; k < mapped.sections().size(); ++k) {
        if (mapped.sections()[k].size() > 2)
            enclosed -= shoelace(mapped.sections()[k]);
    }
    if (!(covered >= enclosed * (1 - 1e-6)))
        return std::nullopt;

    Triangles triangles = result.triangles;
    for (auto &t : triangles) {
        for (std::size_t &corner : t)
            corner = mapped.indexMap()[corner];
    }
    return triangles;
}

} // namespace

std::optional<double> polygonArea3D(const QVector<HolmvarenGeometryData::Vertex> &vertices)
{
    std::vector<std::array<float, 3>> points;
    points.reserve(std::size_t(vertices.size()));
    for (const auto &v : vertices)
        points.push_back({v.position.x(), v.position.y(), v.position.z()});
    const auto triangles = completeTriangles(EarclipPointEdgeProvider::Geometry3D(points));
    if (!triangles)
        return std::nullopt;
    double sum = 0;
    for (const auto &t : *triangles) {
        const QVector3D &a = vertices[int(t[0])].position;
        const QVector3D cross = QVector3D::crossProduct(vertices[int(t[1])].position - a, vertices[int(t[2])].position - a);
        sum += double(0.5f * cross.length());
    }
    return sum;
}

std::optional<double> polygonArea2D(const QVector<HolmvarenGeometryData::Vertex> &vertices)
{
    std::vector<std::array<float, 2>> points;
    points.reserve(std::size_t(vertices.size()));
    for (const auto &v : vertices)
        points.push_back({v.position.x(), v.position.y()});
    const auto triangles = completeTriangles(EarclipPointEdgeProvider::Geometry2D(points));
    if (!triangles)
        return std::nullopt;
    double sum = 0;
    for (const auto &t : *triangles) {
        const auto &a = points[t[0]], &b = points[t[1]], &c = points[t[2]];
        const float cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        sum += double(0.5f * std::sqrt(cross * cross));
    }
    return sum;
}

std::optional<double> planPolygonArea(const QPolygonF &polygon)
{
    // Relative to the first point: world coordinates in single precision would lose the
    // metres that tell neighbouring vertices apart.
    const QPointF origin = polygon.isEmpty() ? QPointF() : polygon.first();
    std::vector<std::array<float, 2>> points;
    points.reserve(std::size_t(polygon.size()));
    for (const QPointF &p : polygon)
        points.push_back({float(p.x() - origin.x()), float(p.y() - origin.y())});
    const auto triangles = completeTriangles(EarclipPointEdgeProvider::Geometry2D(points));
    if (!triangles)
        return std::nullopt;
    double sum = 0;
    for (const auto &t : *triangles) {
        const QPointF &a = polygon[int(t[0])], &b = polygon[int(t[1])], &c = polygon[int(t[2])];
        sum += 0.5 * std::abs((b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x()));
    }
    return sum;
}

std::vector<QPolygonF> closedLinePolygonsOfAllLayers(const HolmvarenGeometryData &data)
{
    std::set<int> layerIds;
    for (auto it = data.layers.cbegin(); it != data.layers.cend(); ++it)
        layerIds.insert(it.key());
    return closedLinePolygons(data, layerIds);
}

} // namespace CadUtils
