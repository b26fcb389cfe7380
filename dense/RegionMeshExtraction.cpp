#include "dense/RegionObjectExtractor.h"

#include "dense/RegionExtractionSupport.h"
#include "model/HolmvarenMesh.h"
#include "model/MeshWelding.h"
#include "model/TrianglePlanes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <QRectF>

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <Eigen/Geometry>

using region_extraction::detachedCopy;
using region_extraction::RunProgress;
using TrianglePieces::Triangle3D;

namespace {

// Triangles per unit of parallel work; fixed, so pieces are gathered in
// source-triangle order whatever the scheduling.
constexpr std::size_t ChunkSize = 2048;

using UvPosition = HolmvarenMesh::UvPosition;

// The pieces of a run of triangles: three points (and three texture
// coordinates when textured) per piece.
struct Pieces
{
    std::vector<PointXYZRGBL> points;
    std::vector<UvPosition> uvs;
};

// Twice the signed plan area.
double planCross(const QPointF &a, const QPointF &b, const QPointF &c)
{
    return (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
}

bool overlaps(const QRectF &l, const QRectF &r)
{
    return l.left() <= r.right() && r.left() <= l.right() && l.top() <= r.bottom() && r.top() <= l.bottom();
}

QRectF boundsOf(const QPointF &a, const QPointF &b, const QPointF &c)
{
    const double minX = std::min({a.x(), b.x(), c.x()});
    const double minY = std::min({a.y(), b.y(), c.y()});
    return QRectF(minX, minY, std::max({a.x(), b.x(), c.x()}) - minX, std::max({a.y(), b.y(), c.y()}) - minY);
}

// Everything a worker reads: the source, the region in the mesh's frame and
// the boxes of the region's sides.
struct Context
{
    const HolmvarenMesh &mesh;
    bool textured;
    QRectF regionBounds;
    std::vector<QRectF> sideBoxes;
};

// True when no side of the region comes near the box, so the triangle lies
// wholly inside or wholly outside.
bool clearOfSides(const Context &context, const QRectF &box)
{
    return std::none_of(context.sideBoxes.begin(), context.sideBoxes.end(),
                        [&](const QRectF &side) { return overlaps(side, box); });
}

// A triangle whose plan projection is a point, a segment or a sliver thinner
// than 1e-9 of its size: vertical or degenerate.
bool flatInPlan(const QPointF &a, const QPointF &b, const QPointF &c)
{
    if (a == b || b == c || a == c)
        return true;
    const double scale = std::max({QPointF::dotProduct(b - a, b - a), QPointF::dotProduct(c - b, c - b),
                                   QPointF::dotProduct(a - c, a - c)});
    return std::abs(planCross(a, b, c)) <= 1e-9 * scale;
}

// Barycentric texture coordinate of p on the source triangle, from 3-D areas in single precision.
UvPosition uvAt(const PointXYZRGBL &p, const std::array<const PointXYZRGBL *, 3> &corners,
                const std::array<UvPosition, 3> &uvs)
{
    const auto at = [](const PointXYZRGBL &q) { return Eigen::Vector3f(q.x, q.y, q.z); };
    const auto area = [](const Eigen::Vector3f &a, const Eigen::Vector3f &b, const Eigen::Vector3f &c) {
        return 0.5f * (b - a).cross(c - a).norm();
    };
    const Eigen::Vector3f a = at(*corners[0]), b = at(*corners[1]), c = at(*corners[2]), x = at(p);
    const float total = area(a, b, c);
    const std::array<float, 3> w{area(x, b, c) / total, area(a, x, c) / total, area(a, b, x) / total};
    UvPosition uv;
    for (std::size_t k = 0; k < 3; ++k) {
        uv.u += w[k] * uvs[k].u;
        uv.v += w[k] * uvs[k].v;
    }
    return uv;
}

void cutTriangle(const Context &context, const QPainterPath &region, std::size_t index, Pieces &out)
{
    const HolmvarenMesh &mesh = context.mesh;
    const HolmvarenMesh::Triangle &t = mesh.triangle(index);
    const std::array<const PointXYZRGBL *, 3> corners{&mesh.point(t[0]), &mesh.point(t[1]), &mesh.point(t[2])};
    std::array<UvPosition, 3> uvs{};
    if (context.textured) {
        for (std::size_t k = 0; k < 3; ++k)
            uvs[k] = mesh.uvPosition(mesh.triangleUvId(index)[k]);
    }
    const QPointF a(corners[0]->x, corners[0]->y), b(corners[1]->x, corners[1]->y), c(corners[2]->x, corners[2]->y);

    if (flatInPlan(a, b, c)) {
        const QRectF &r = context.regionBounds;
        const auto in = [&](const QPointF &p) {
            return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
        };
        if (in(a) && in(b) && in(c)) {
            for (std::size_t k = 0; k < 3; ++k) {
                out.points.push_back(*corners[k]);
                if (context.textured)
                    out.uvs.push_back(uvs[k]);
            }
        }
        return;
    }
    const QRectF box = boundsOf(a, b, c);
    if (!overlaps(box, context.regionBounds))
        return;

    std::vector<Triangle3D> pieces;
    const Triangle3D source{{*corners[0], *corners[1], *corners[2]}};
    if (clearOfSides(context, box)) {
        // Wholly inside or wholly outside: the piece would be the triangle itself.
        if (!region.contains(a))
            return;
        Triangle3D whole;
        evaluate(trianglePlanes(source.corners[0], source.corners[1], source.corners[2]),
                 Geometry::Common::Triangle2D{a, b, c}, whole);
        pieces.push_back(whole);
    } else {
        pieces = clipTriangleToRegion(source, region);
    }
    const bool counterClockwise = planCross(a, b, c) > 0;
    for (Triangle3D &piece : pieces) {
        auto &p = piece.corners;
        const double cross = planCross(QPointF(p[0].x, p[0].y), QPointF(p[1].x, p[1].y), QPointF(p[2].x, p[2].y));
        if ((cross > 0) != counterClockwise)
            std::swap(p[1], p[2]);
        for (const PointXYZRGBL &point : p) {
            out.points.push_back(point);
            if (context.textured)
                out.uvs.push_back(uvAt(point, corners, uvs));
        }
    }
}

// Cuts the listed triangles in parallel and appends their pieces, in list
// order, to the result; with an atlas the new triangles join its list.
void cutList(const Context &context, const QPainterPath &region, const std::vector<std::size_t> &list,
             RunProgress &steps, HolmvarenMesh &result, HolmvarenMesh::Texture *atlas)
{
    const std::size_t chunks = (list.size() + ChunkSize - 1) / ChunkSize;
    std::vector<Pieces> pieces(chunks);
    tbb::enumerable_thread_specific<QPainterPath> paths([&] { return detachedCopy(region); });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chunks, 1), [&](const tbb::blocked_range<std::size_t> &r) {
        const QPainterPath &path = paths.local();
        for (std::size_t chunk = r.begin(); chunk != r.end(); ++chunk) {
            const std::size_t first = chunk * ChunkSize;
            const std::size_t last = std::min(list.size(), first + ChunkSize);
            for (std::size_t i = first; i < last; ++i) {
                steps.checkPoint();
                cutTriangle(context, path, list[i], pieces[chunk]);
            }
            steps.step(last - first);
        }
    });

    auto &points = *result.points();
    for (Pieces &chunk : pieces) {
        for (std::size_t k = 0; k < chunk.points.size(); k += 3) {
            const auto n = std::uint32_t(points.size());
            if (atlas)
                atlas->triangles.push_back(result.triangles().size());
            result.triangles().push_back({n, n + 1, n + 2});
            points.insert(points.end(), chunk.points.begin() + std::ptrdiff_t(k),
                          chunk.points.begin() + std::ptrdiff_t(k + 3));
            if (context.textured) {
                const auto m = std::uint32_t(result.uvPositions().size());
                result.triangleUvIds().push_back({m, m + 1, m + 2});
                result.uvPositions().insert(result.uvPositions().end(), chunk.uvs.begin() + std::ptrdiff_t(k),
                                            chunk.uvs.begin() + std::ptrdiff_t(k + 3));
            }
        }
        chunk = Pieces();
    }
}

// Drops triangles with two equal corners, with their texture triples, and
// renumbers the atlas lists.
void removeDegenerate(HolmvarenMesh &mesh, bool textured)
{
    auto &triangles = mesh.triangles();
    auto &triples = mesh.triangleUvIds();
    std::vector<std::int64_t> newIndex(triangles.size(), -1);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const auto &t = triangles[i];
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
            continue;
        newIndex[i] = std::int64_t(kept);
        triangles[kept] = t;
        if (textured)
            triples[kept] = triples[i];
        ++kept;
    }
    triangles.resize(kept);
    if (textured)
        triples.resize(kept);
    for (HolmvarenMesh::Texture &atlas : mesh.textures()) {
        std::vector<std::uint64_t> renumbered;
        for (std::uint64_t i : atlas.triangles) {
            if (newIndex[i] >= 0)
                renumbered.push_back(std::uint64_t(newIndex[i]));
        }
        atlas.triangles = std::move(renumbered);
    }
}

} // namespace

std::shared_ptr<HolmvarenMesh> RegionObjectExtractor::run(const HolmvarenMesh &mesh,
                                                          Approximator::Proxy *progress) const
{
    const Origin &origin = mesh.origin();
    const QPainterPath region = regionPath().translated(-origin.x, -origin.y);
    Eigen::Vector3d min, max;
    mesh.boundingBox(min, max);
    const QRectF box(min.x(), min.y(), max.x() - min.x(), max.y() - min.y());
    if (mesh.triangles().empty() || !region.intersects(box.adjusted(-1e-6, -1e-6, 1e-6, 1e-6)))
        return nullptr;

    Context context{mesh, mesh.hasTextures() && mesh.triangleUvIds().size() == mesh.triangles().size(),
                    region.boundingRect(), {}};
    for (const QPolygonF &polygon : region.toSubpathPolygons()) {
        for (int i = 0; i < polygon.size(); ++i) {
            const QPointF &p = polygon[i];
            const QPointF &q = polygon[(i + 1) % polygon.size()];
            context.sideBoxes.push_back(boundsOf(p, q, q));
        }
    }

    auto result = std::make_shared<HolmvarenMesh>();
    result->setOrigin(origin);
    std::vector<std::vector<std::size_t>> lists;
    std::vector<bool> listed(mesh.triangles().size(), false);
    if (mesh.hasTextures()) {
        for (const HolmvarenMesh::Texture &source : mesh.textures()) {
            HolmvarenMesh::Texture copy(source);
            copy.triangles.clear();
            result->textures().push_back(std::move(copy));
            lists.emplace_back(source.triangles.begin(), source.triangles.end());
            for (std::uint64_t i : source.triangles)
                listed[i] = true;
        }
    }
    // Triangles no atlas lists are cut too (untextured meshes: all of them).
    lists.emplace_back();
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (!listed[i])
            lists.back().push_back(i);
    }
    std::size_t total = 0;
    for (const auto &list : lists)
        total += list.size();

    RunProgress steps(progress, total);
    for (std::size_t l = 0; l < lists.size(); ++l) {
        HolmvarenMesh::Texture *atlas = l < result->textures().size() ? &result->texture(l) : nullptr;
        cutList(context, region, lists[l], steps, *result, atlas);
    }

    if (context.textured) {
        auto &atlases = result->textures();
        atlases.erase(std::remove_if(atlases.begin(), atlases.end(),
                                     [](const HolmvarenMesh::Texture &atlas) { return atlas.triangles.empty(); }),
                      atlases.end());
        weldMeshUvs(result->uvPositions(), result->triangleUvIds());
    } else {
        result->textures().clear();
    }
    weldMeshVertices(*result->points(), result->triangles());
    removeDegenerate(*result, context.textured);
    if (result->triangles().empty())
        return nullptr;
    result->resetHistory();
    result->setModified(false);
    return result;
}
