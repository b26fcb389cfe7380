#include "mesh/MeshSimplification.h"

#include "core/Approximator.h"
#include "core/TimingLog.h"
#include "mesh/Simplify.h"
#include "mesh/UnitVector.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include <QCoreApplication>

#include <Eigen/Geometry>

namespace {

constexpr std::uint64_t kMaxCount = std::uint64_t(std::numeric_limits<std::int32_t>::max());

int clampedTarget(std::uint64_t target)
{
    return int(std::min(target, kMaxCount));
}

void checkCounts(const char *what, std::uint64_t vertices, std::uint64_t triangles)
{
    if (vertices > kMaxCount || triangles > kMaxCount)
        throw std::invalid_argument(std::string(what) + ": more than 2147483647 vertices or triangles");
    // The simplifier's reference list holds three signed 32-bit entries a triangle.
    if (triangles > kMaxCount / 3)
        throw std::invalid_argument(std::string(what) + ": more than 715827882 triangles");
}

[[noreturn]] void refuseIndex(const char *what, std::size_t triangle, std::int64_t index, std::size_t vertices)
{
    throw std::invalid_argument(std::string(what) + ": triangle " + std::to_string(triangle) + " refers to vertex " +
                                std::to_string(index) + " of " + std::to_string(vertices));
}

// Area-weighted unit normals of the points from the triangles that use them.
void setVertexNormals(HolmvarenMesh &mesh)
{
    std::vector<Eigen::Vector3f> sums(mesh.storedCount(), Eigen::Vector3f::Zero());
    const auto position = [&](std::uint32_t i) {
        const PointXYZRGBL &p = mesh.point(i);
        return Eigen::Vector3f(p.x, p.y, p.z);
    };
    for (const HolmvarenMesh::Triangle &t : mesh.triangles()) {
        const Eigen::Vector3f p0 = position(t[0]);
        // Twice the area in length, so larger triangles weigh more.
        const Eigen::Vector3f n = (position(t[1]) - p0).cross(position(t[2]) - p0);
        for (std::uint32_t v : t)
            sums[v] += n;
    }
    for (std::size_t i = 0; i < sums.size(); ++i) {
        const Eigen::Vector3f n = unitOrZero(sums[i]);
        PointXYZRGBL &p = mesh.point(i);
        p.normalX = n.x();
        p.normalY = n.y();
        p.normalZ = n.z();
    }
}

} // namespace

MeshSimplification::MeshSimplification(std::uint64_t maxTriangles, const HolmvarenMesh *mesh)
    : mMesh(mesh)
    , mMaxTriangles(maxTriangles)
{
}

HolmvarenMesh::Ptr MeshSimplification::run(Approximator::Proxy &progress) const
{
    static const char *const kWhat = "MeshSimplification";
    if (!mMesh)
        throw std::invalid_argument("MeshSimplification: no mesh to simplify");
    const HolmvarenMesh &source = *mMesh;
    const std::size_t pointCount = source.size();
    const std::vector<HolmvarenMesh::Triangle> &sourceTriangles = source.triangles();
    checkCounts(kWhat, pointCount, sourceTriangles.size());
    for (std::size_t t = 0; t < sourceTriangles.size(); ++t)
        for (std::uint32_t v : sourceTriangles[t])
            if (v >= pointCount)
                refuseIndex(kWhat, t, v, pointCount);

    progress.checkPoint();
    Q_EMIT progress.statusChanged(false, QCoreApplication::translate("MeshSimplification", "simplification"));
    const std::shared_ptr<Approximator::Stepper> stepper = progress.asStepper(3);
    TimingLog timing;
    timing.mark(QStringLiteral("MeshSimplification::run"));

    Simplify<ExtraData> simplify;
    simplify.vertices.reserve(pointCount);
    for (const PointXYZRGBL *p = source.pointsBegin(), *end = source.pointsEnd(); p != end; ++p) {
        SimplifyVertex<ExtraData> v;
        v.position = Eigen::Vector3f(p->x, p->y, p->z);
        v.collapsible = true;
        v.data.values = {float(p->red), float(p->green), float(p->blue), p->scale};
        simplify.vertices.push_back(v);
    }
    simplify.triangles.reserve(sourceTriangles.size());
    for (const HolmvarenMesh::Triangle &t : sourceTriangles) {
        SimplifyTriangle triangle;
        triangle.vertices = {std::int32_t(t[0]), std::int32_t(t[1]), std::int32_t(t[2])};
        simplify.triangles.push_back(triangle);
    }
    progress.checkPoint();
    stepper->step(1);

    timing.mark(QStringLiteral("MeshSimplification::simplify_mesh"));
    simplify.simplify_mesh(clampedTarget(mMaxTriangles), false, 7.0, false);
    timing.mark(QStringLiteral("MeshSimplification::simplify_mesh_done"));

    auto result = std::make_shared<HolmvarenMesh>();
    result->setHasNormals(source.hasNormals());
    result->name = source.name;
    result->notifyNameChanged();
    result->setOrigin(source.origin());
    result->points()->reserve(simplify.vertices.size());
    std::size_t stepped = 0;
    for (const SimplifyVertex<ExtraData> &v : simplify.vertices) {
        progress.checkPoint();
        // The stepper is complete after its three units; spare its lock afterwards.
        if (stepped < 2) {
            stepper->step(1);
            ++stepped;
        }
        PointXYZRGBL p;
        p.x = v.position.x();
        p.y = v.position.y();
        p.z = v.position.z();
        p.w = 1.0f;
        p.red = std::uint8_t(v.data.values[0]);
        p.green = std::uint8_t(v.data.values[1]);
        p.blue = std::uint8_t(v.data.values[2]);
        p.alpha = 255;
        p.label = 0;
        p.scale = v.data.values[3];
        result->addPoint(p, false);
    }
    std::vector<HolmvarenMesh::Triangle> &triangles = result->triangles();
    triangles.reserve(simplify.triangles.size());
    for (const SimplifyTriangle &t : simplify.triangles)
        triangles.push_back({std::uint32_t(t.vertices[0]), std::uint32_t(t.vertices[1]), std::uint32_t(t.vertices[2])});
    result->resetHistory();
    if (result->hasNormals())
        setVertexNormals(*result);
    timing.mark(QStringLiteral("MeshSimplification::mesh_done"));
    timing.report();
    progress.checkPoint();
    stepper->step(1);
    return result;
}

MeshIO::Mesh simplifyMeshIO(const MeshIO::Mesh &part, std::uint64_t target, const std::vector<int> *collapsibleVertices)
{
    static const char *const kWhat = "simplifyMeshIO";
    const std::size_t vertexCount = part.vertices.size();
    checkCounts(kWhat, vertexCount, part.faces.size());
    for (std::size_t f = 0; f < part.faces.size(); ++f)
        for (std::int32_t v : part.faces[f])
            if (v < 0 || std::size_t(v) >= vertexCount)
                refuseIndex(kWhat, f, v, vertexCount);
    if (collapsibleVertices)
        for (int v : *collapsibleVertices)
            if (v < 0 || std::size_t(v) >= vertexCount)
                throw std::invalid_argument(std::string(kWhat) + ": collapsible vertex " + std::to_string(v) +
                                            " of " + std::to_string(vertexCount));

    Simplify<EmptyData> simplify;
    simplify.vertices.reserve(vertexCount);
    for (const std::array<float, 3> &p : part.vertices) {
        SimplifyVertex<EmptyData> v;
        v.position = Eigen::Vector3f(p[0], p[1], p[2]);
        v.collapsible = collapsibleVertices == nullptr;
        simplify.vertices.push_back(v);
    }
    if (collapsibleVertices)
        for (int v : *collapsibleVertices)
            simplify.vertices[std::size_t(v)].collapsible = true;
    simplify.triangles.reserve(part.faces.size());
    for (const std::array<std::int32_t, 3> &f : part.faces) {
        SimplifyTriangle triangle;
        triangle.vertices = f;
        simplify.triangles.push_back(triangle);
    }
    simplify.simplify_mesh(clampedTarget(target), true, 7.0, false);

    MeshIO::Mesh result;
    result.vertices.reserve(simplify.vertices.size());
    for (const SimplifyVertex<EmptyData> &v : simplify.vertices)
        result.vertices.push_back({v.position.x(), v.position.y(), v.position.z()});
    result.faces.reserve(simplify.triangles.size());
    for (const SimplifyTriangle &t : simplify.triangles)
        result.faces.push_back(t.vertices);
    return result;
}
