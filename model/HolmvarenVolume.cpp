#include "model/HolmvarenVolume.h"

#include "crs/CsHandler.h"
#include "model/LoadSaveCalls.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

namespace {

bool floatEqual(float a, float b)
{
    return std::fabs(a - b) * 100000.0f <= std::min(std::fabs(a), std::fabs(b));
}

bool coordinateEqual(double a, double b)
{
    if (a == 0.0 || b == 0.0)
        return std::fabs(a - b) <= 1e-12;
    return std::fabs(a - b) * 1e12 <= std::min(std::fabs(a), std::fabs(b));
}

bool pointEqual(const QPointF &a, const QPointF &b)
{
    return coordinateEqual(a.x(), b.x()) && coordinateEqual(a.y(), b.y());
}

// p relative to the mesh origin, in double precision.
QPointF localPoint(const QPointF &p, const HolmvarenMesh &mesh)
{
    return QPointF(p.x() - mesh.origin().x, p.y() - mesh.origin().y);
}

struct FloatPoint
{
    float x;
    float y;
};

FloatPoint localFloatPoint(const QPointF &p, const HolmvarenMesh &mesh)
{
    const QPointF local = localPoint(p, mesh);
    return {static_cast<float>(local.x()), static_cast<float>(local.y())};
}

bool sameXY(const PointXYZRGBL &a, const PointXYZRGBL &b)
{
    return floatEqual(a.x, b.x) && floatEqual(a.y, b.y);
}

// The first live vertex at (x, y), or -1.
long long findVertex(const HolmvarenMesh &mesh, float x, float y)
{
    for (std::size_t i = 0; i < mesh.size(); ++i) {
        const PointXYZRGBL &vertex = mesh.point(i);
        if (floatEqual(vertex.x, x) && floatEqual(vertex.y, y))
            return static_cast<long long>(i);
    }
    return -1;
}

// Vertices of edges used an odd number of times.
std::set<std::size_t> boundaryVertices(const HolmvarenMesh &mesh)
{
    std::set<std::pair<std::uint32_t, std::uint32_t>> edges;
    const auto toggle = [&edges](std::uint32_t a, std::uint32_t b) {
        const auto key = std::make_pair(std::min(a, b), std::max(a, b));
        const auto it = edges.find(key);
        if (it == edges.end())
            edges.insert(key);
        else
            edges.erase(it);
    };
    for (const HolmvarenMesh::Triangle &t : mesh.triangles()) {
        toggle(t[0], t[1]);
        toggle(t[1], t[2]);
        toggle(t[2], t[0]);
    }
    std::set<std::size_t> vertices;
    for (const auto &edge : edges) {
        vertices.insert(edge.first);
        vertices.insert(edge.second);
    }
    return vertices;
}

} // namespace

HolmvarenVolume::HolmvarenVolume()
    : meshBefore(std::make_shared<HolmvarenMesh>())
    , meshAfter(std::make_shared<HolmvarenMesh>())
    , meshDiff(std::make_shared<HolmvarenMesh>())
{
    name = QCoreApplication::translate("HolmvarenVolume", "new_volume");
}

HolmvarenVolume::~HolmvarenVolume() = default;

void HolmvarenVolume::notifyNameChanged()
{
    Q_EMIT volumesModelChanged(false);
}

void HolmvarenVolume::notifyRenderChanged()
{
    Q_EMIT volumesRenderChanged(false);
}

Eigen::Vector3d HolmvarenVolume::boundingBox(Eigen::Vector3d &min, Eigen::Vector3d &max) const
{
    const double largest = std::numeric_limits<double>::max();
    min.setConstant(largest);
    max.setConstant(-largest);
    const Origin &base = meshBefore->origin();
    for (const HolmvarenMesh *mesh : {meshBefore.get(), meshAfter.get()}) {
        Eigen::Vector3d localMin;
        Eigen::Vector3d localMax;
        mesh->boundingBox(localMin, localMax);
        if (localMin == localMax)
            continue;
        const Eigen::Vector3d shift(mesh->origin().x - base.x, mesh->origin().y - base.y,
                                    mesh->origin().z - base.z);
        min = min.cwiseMin(localMin + shift);
        max = max.cwiseMax(localMax + shift);
    }
    if (min.x() > max.x()) {
        min.setZero();
        max.setZero();
    }
    return (min + max) * 0.5;
}

bool HolmvarenVolume::updateBorders()
{
    borderVertexPairs.clear();
    cornerVertexPairs.clear();

    const HolmvarenMesh &before = *meshBefore;
    const HolmvarenMesh &after = *meshAfter;
    QVector<QPointF> cleaned;
    std::map<int, std::size_t> beforeIndex;
    for (const QPointF &p : selectionPolygon) {
        const FloatPoint local = localFloatPoint(p, before);
        if (!cleaned.isEmpty()) {
            const FloatPoint last = localFloatPoint(cleaned.last(), before);
            if (floatEqual(last.x, local.x) && floatEqual(last.y, local.y))
                continue;
        }
        const long long vertex = findVertex(before, local.x, local.y);
        if (vertex < 0)
            continue;
        beforeIndex[cleaned.size()] = static_cast<std::size_t>(vertex);
        cleaned.append(p);
    }
    if (!cleaned.isEmpty() && pointEqual(cleaned.first(), cleaned.last()))
        cleaned.removeLast();

    for (int k = 0; k < cleaned.size(); ++k) {
        const PointXYZRGBL &b = before.point(beforeIndex.at(k));
        const long long a = findVertex(after, b.x, b.y);
        if (a >= 0)
            cornerVertexPairs.emplace_back(beforeIndex.at(k), static_cast<std::size_t>(a));
    }
    if (cleaned.isEmpty())
        return true;

    const std::vector<std::size_t> beforeBorder = orderedBorderVertices(meshBefore, cleaned);
    const std::vector<std::size_t> afterBorder = orderedBorderVertices(meshAfter, cleaned);
    for (std::size_t b : beforeBorder) {
        for (std::size_t a : afterBorder) {
            if (sameXY(after.point(a), before.point(b))) {
                borderVertexPairs.emplace_back(b, a);
                break;
            }
        }
    }
    return true;
}

std::vector<std::size_t> HolmvarenVolume::orderedBorderVertices(const HolmvarenMesh::Ptr &mesh,
                                                                const QVector<QPointF> &polygon)
{
    constexpr double tolerance = 0.001;
    const int m = polygon.size();
    std::vector<FloatPoint> corners;
    corners.reserve(polygon.size());
    for (const QPointF &p : polygon)
        corners.push_back(localFloatPoint(p, *mesh));

    std::map<int, std::vector<std::pair<std::size_t, double>>> onEdges;
    for (std::size_t x : boundaryVertices(*mesh)) {
        if (x >= mesh->storedCount())
            continue;
        const float u = mesh->point(x).x;
        const float v = mesh->point(x).y;
        int edge = -1;
        bool atCorner = false;
        double nearest = std::numeric_limits<double>::max();
        for (int w = 0; w < m; ++w) {
            const FloatPoint &p = corners[w];
            const FloatPoint &q = corners[(w + 1) % m];
            if (u < std::min(p.x, q.x) - tolerance || u > std::max(p.x, q.x) + tolerance
                || v < std::min(p.y, q.y) - tolerance || v > std::max(p.y, q.y) + tolerance)
                continue;
            if (floatEqual(u, p.x) && floatEqual(v, p.y)) {
                edge = w;
                atCorner = true;
                break;
            }
            const double dx = double(q.x) - double(p.x);
            const double dy = double(q.y) - double(p.y);
            const double length = std::sqrt(dx * dx + dy * dy);
            const double du = double(u) - double(p.x);
            const double dv = double(v) - double(p.y);
            const double distance = length <= 0.0 ? std::sqrt(du * du + dv * dv)
                                                  : std::fabs(du * dy - dv * dx) / length;
            if (distance < nearest) {
                nearest = distance;
                edge = w;
            }
        }
        if (!atCorner && nearest >= tolerance)
            continue;
        const QPointF start = localPoint(polygon[edge], *mesh);
        const double position = std::hypot(double(u) - start.x(), double(v) - start.y());
        onEdges[edge].emplace_back(x, position);
    }

    std::vector<std::size_t> result;
    for (auto &entry : onEdges) {
        auto &list = entry.second;
        std::stable_sort(list.begin(), list.end(),
                         [](const auto &a, const auto &b) { return a.second < b.second; });
        result.push_back(list.front().first);
        for (std::size_t i = 1; i < list.size(); ++i) {
            if (!sameXY(mesh->point(list[i].first), mesh->point(result.back())))
                result.push_back(list[i].first);
        }
    }
    return result;
}

LoadSaveResult HolmvarenVolume::save(const std::shared_ptr<LoadSaveFormat<HolmvarenVolume>> &format,
                                     const HolmvarenVolume &volume, const QString &path,
                                     Approximator::Proxy *progress, const CsHandler &handler)
{
    return saveThroughFormat(format, volume, path, progress, handler);
}

LoadSaveResult HolmvarenVolume::load(const std::shared_ptr<LoadSaveFormat<HolmvarenVolume>> &format, Ptr &volume,
                                     const QString &path, Approximator::Proxy *progress, const CsHandler &handler)
{
    LoadSaveOptions options = makeLoadSaveOptions(path, progress, handler);
    volume = std::make_shared<HolmvarenVolume>();
    LoadSaveResult result = format->load(options, volume);
    if (!volume)
        volume = std::make_shared<HolmvarenVolume>();
    volume->name = QFileInfo(path).completeBaseName();
    volume->notifyNameChanged();
    throwOnLoadSaveError(result);
    if (QCoreApplication *application = QCoreApplication::instance())
        volume->moveToThread(application->thread());
    return result;
}

QDataStream &operator<<(QDataStream &stream, const HolmvarenVolume::Ptr &)
{
    return stream;
}

QDataStream &operator>>(QDataStream &stream, HolmvarenVolume::Ptr &)
{
    return stream;
}
